#include "http/peer_check.h"

#include <algorithm>

#include "os/log.h"

namespace zentavo::http {
namespace {

std::string_view meaning(PeerRefusal reason) {
  switch (reason) {
    case PeerRefusal::notIPv4:
      return "an end of it is no IPv4 address";
    case PeerRefusal::tableUnread:
      return "the system's table of connections cannot be asked (on Linux: no sock_diag "
             "netlink socket), so no connection can be served";
    case PeerRefusal::notListed:
      return "the system lists no live connection with its ends";
    case PeerRefusal::ownerUnread:
      return "the user of the process at its other end cannot be read";
    case PeerRefusal::otherUser:
      return "its other end is another user's";
  }
  return "for no known reason";
}

// A SID's length from its header: revision 1, at most 15 sub-authorities
// of four bytes after the eight bytes of revision, count and authority.
std::optional<std::size_t> sidLength(std::span<const std::byte> sid) {
  constexpr std::size_t kHeader = 8;
  constexpr unsigned kMaxSubAuthorities = 15;
  if (sid.size() < kHeader || sid[0] != std::byte{1}) return std::nullopt;
  const auto count = std::to_integer<unsigned>(sid[1]);
  if (count > kMaxSubAuthorities) return std::nullopt;
  const std::size_t length = kHeader + 4 * std::size_t{count};
  if (sid.size() < length) return std::nullopt;
  return length;
}

}  // namespace

std::string refusalMessage(PeerRefusal reason) {
  std::string message = "a connection was refused: ";
  message += meaning(reason);
  message += " (later refusals for this reason are not logged)";
  return message;
}

bool RefusalLog::first(PeerRefusal reason) {
  const unsigned bit = 1U << static_cast<unsigned>(reason);
  return (seen_.fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
}

void RefusalLog::note(PeerRefusal reason) {
  if (first(reason)) os::logLine(refusalMessage(reason));
}

std::optional<std::uint32_t> connectionOwner(std::span<const TcpRow> rows, TcpEnd local,
                                             TcpEnd remote) {
  const auto row = std::ranges::find_if(rows, [&](const TcpRow& r) {
    return r.local == local && r.remote == remote && r.owningProcess != 0;
  });
  if (row == rows.end()) return std::nullopt;
  return row->owningProcess;
}

bool sameUser(std::span<const std::byte> ours, std::span<const std::byte> theirs) {
  const std::optional<std::size_t> length = sidLength(ours);
  if (!length || sidLength(theirs) != length) return false;
  return std::ranges::equal(ours.first(*length), theirs.first(*length));
}

PeerCheck checkOwner(std::span<const TcpRow> rows, TcpEnd peerLocal, TcpEnd peerRemote,
                     std::uint32_t ourProcess, std::span<const std::byte> ourUser,
                     const UserOfProcess& userOf) {
  const std::optional<std::uint32_t> owner = connectionOwner(rows, peerLocal, peerRemote);
  if (!owner) return std::unexpected(PeerRefusal::notListed);
  if (*owner == ourProcess) return {};
  const std::optional<std::vector<std::byte>> theirs = userOf(*owner);
  if (!theirs || !sidLength(ourUser) || !sidLength(*theirs)) {
    return std::unexpected(PeerRefusal::ownerUnread);
  }
  if (!sameUser(ourUser, *theirs)) return std::unexpected(PeerRefusal::otherUser);
  return {};
}

}  // namespace zentavo::http
