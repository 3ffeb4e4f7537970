// Linux: one exact sock_diag query (no dump of the whole table, whose cost
// grows with every socket on the machine) for the peer's end of the
// connection, whose owning uid must be this process's effective uid. A
// system without those sockets (a kernel built without them, a sandbox
// that forbids them) can name no owner: every connection is refused, and
// the log says why once.
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <expected>

#include "base/scope_exit.h"
#include "http/peer_user.h"

namespace zentavo::http {
namespace {

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

// The owning uid of the IPv4 TCP socket whose own end is `local` and whose
// other end is `remote`; nothing when there is none. A peer that has
// already closed leaves a remnant with no file and uid 0, which says
// nothing of who it was (and would pass for root's), so that is nothing
// too; it cannot read a reply anyway.
std::expected<uid_t, PeerRefusal> socketOwner(const sockaddr_in& local, const sockaddr_in& remote) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::unexpected(PeerRefusal::tableUnread);
  const base::ScopeExit closeFd([fd] { ::close(fd); });

  DiagRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.body.sdiag_family = AF_INET;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0U;
  request.body.id.idiag_sport = local.sin_port;
  request.body.id.idiag_dport = remote.sin_port;
  request.body.id.idiag_src[0] = local.sin_addr.s_addr;
  request.body.id.idiag_dst[0] = remote.sin_addr.s_addr;
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
    return std::unexpected(PeerRefusal::tableUnread);
  }

  alignas(nlmsghdr) std::array<char, 8192> reply;
  const ssize_t got = ::recv(fd, reply.data(), reply.size(), 0);
  if (got < static_cast<ssize_t>(NLMSG_HDRLEN)) return std::unexpected(PeerRefusal::tableUnread);
  const auto* header = reinterpret_cast<const nlmsghdr*>(reply.data());
  // The kernel answers ENOENT for a socket it does not know; any other
  // error says the table cannot be asked here.
  if (header->nlmsg_type == NLMSG_ERROR &&
      got >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr)))) {
    nlmsgerr error;
    std::memcpy(&error, reply.data() + NLMSG_HDRLEN, sizeof error);
    return std::unexpected(error.error == -ENOENT ? PeerRefusal::notListed
                                                  : PeerRefusal::tableUnread);
  }
  if (got < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(inet_diag_msg)))) {
    return std::unexpected(PeerRefusal::notListed);
  }
  if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      header->nlmsg_len > static_cast<std::uint32_t>(got) ||
      header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return std::unexpected(PeerRefusal::notListed);
  }
  inet_diag_msg message;
  std::memcpy(&message, reply.data() + NLMSG_HDRLEN, sizeof message);
  const bool closed = message.idiag_state == TCP_TIME_WAIT ||
                      message.idiag_state == TCP_FIN_WAIT2 || message.idiag_state == TCP_CLOSE;
  if (closed && message.idiag_inode == 0) return std::unexpected(PeerRefusal::notListed);
  return static_cast<uid_t>(message.idiag_uid);
}

}  // namespace

PeerCheck checkPeer(const boost::asio::ip::tcp::socket& socket) {
  boost::system::error_code ec;
  const auto local = socket.local_endpoint(ec);
  if (ec) return std::unexpected(PeerRefusal::notListed);
  const auto remote = socket.remote_endpoint(ec);
  if (ec) return std::unexpected(PeerRefusal::notListed);  // the peer has gone
  if (!local.address().is_v4() || !remote.address().is_v4()) {
    return std::unexpected(PeerRefusal::notIPv4);
  }
  sockaddr_in ours{};
  sockaddr_in theirs{};
  std::memcpy(&ours, local.data(), sizeof ours);
  std::memcpy(&theirs, remote.data(), sizeof theirs);
  // The peer's socket has the two ends the other way round.
  const std::expected<uid_t, PeerRefusal> owner = socketOwner(theirs, ours);
  if (!owner) return std::unexpected(owner.error());
  if (*owner != ::geteuid()) return std::unexpected(PeerRefusal::otherUser);
  return {};
}

}  // namespace zentavo::http
