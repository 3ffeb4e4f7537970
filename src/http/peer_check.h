// The parts of the peer check (peer_user.h) that need no system call,
// compiled on every platform so that both builds test them:
// - why a connection is refused, and its log line, written once per reason;
// - the Windows check's logic: finding the process that owns a connection
//   in a table of rows as GetExtendedTcpTable lists them, and comparing the
//   user that process runs as (its SID) with ours.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentavo::http {

// Why a connection is refused.
enum class PeerRefusal {
  notIPv4,      // an end that is no IPv4 address
  tableUnread,  // the system's table of connections cannot be asked
  notListed,    // the table holds no live connection with these ends
  ownerUnread,  // the user of the process at the other end cannot be read
  otherUser,    // the other end runs as another user
};

// Served, or refused with its reason.
using PeerCheck = std::expected<void, PeerRefusal>;

// The log line's text for a refusal: "a connection was refused: ..." with
// what the reason means and where the user may look.
std::string refusalMessage(PeerRefusal reason);

// Which reasons of refusal a process has logged. A refusal for one reason
// says the same each time, and another user who connects in a loop must not
// fill the log: each reason is logged once per process.
class RefusalLog {
 public:
  // True only the first time for each reason. Thread-safe.
  bool first(PeerRefusal reason);

  // Logs the refusal (os/log.h) when it is the first for its reason.
  void note(PeerRefusal reason);

 private:
  std::atomic<unsigned> seen_{0};
};

// One end of an IPv4 connection as the system's table holds it: address
// and port in network byte order.
struct TcpEnd {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  friend bool operator==(const TcpEnd&, const TcpEnd&) = default;
};

// One row of the table: a connection's two ends, as its own socket sees
// them, and the process that owns it. Windows gives the remnants of closed
// connections to process 0.
struct TcpRow {
  TcpEnd local;
  TcpEnd remote;
  std::uint32_t owningProcess = 0;
};

// The process that owns the socket whose own end is `local` and whose other
// end is `remote`; nothing when no row has both, or only a remnant does.
std::optional<std::uint32_t> connectionOwner(std::span<const TcpRow> rows, TcpEnd local,
                                             TcpEnd remote);

// Whether two SIDs, each given as the bytes from its start (the bytes after
// its own length are ignored), name one user. A malformed or truncated SID
// names no one.
bool sameUser(std::span<const std::byte> ours, std::span<const std::byte> theirs);

// The SID of the user `process` runs as; nothing when it cannot be read
// (another user's process is usually closed to us).
using UserOfProcess = std::function<std::optional<std::vector<std::byte>>(std::uint32_t process)>;

// The verdict on the peer whose socket has the ends `peerLocal` and
// `peerRemote` (the server's own the other way round): its owner, from
// `rows`, must be this process (`ourProcess`) or run as `ourUser`.
PeerCheck checkOwner(std::span<const TcpRow> rows, TcpEnd peerLocal, TcpEnd peerRemote,
                     std::uint32_t ourProcess, std::span<const std::byte> ourUser,
                     const UserOfProcess& userOf);

}  // namespace zentavo::http
