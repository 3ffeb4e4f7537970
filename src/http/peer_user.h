// Whether the other end of an accepted connection is a process of the user
// this host runs as.
//
// The server listens on loopback, which every account of the computer can
// reach: a second account, or another session of a terminal server. Without
// this check, any of them could read and replace the user's settings and
// make the opener start programs in the user's session. The guard
// (guard.h) holds off other sites; this holds off other users.
//
// A per-run secret (as Jupyter's token) would do that too, but only for
// the one client it is handed to: the user's own browser showing the page,
// the tests and command-line tools would all be locked out. The kernel
// knows who owns each end of a loopback connection, so the check asks it,
// once per connection when it is accepted, and costs one lookup:
// - Linux: the sock_diag netlink interface finds the peer's socket by its
//   four-tuple and names the user that created it.
// - Windows: GetExtendedTcpTable names the process that owns the peer's
//   end, whose token's user must equal this process's.
// A peer whose owner cannot be found is refused, where the platform can
// name owners at all; see the platform file for the rest. The logic that
// needs no system call, and the reasons of refusal, are in peer_check.h.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "http/peer_check.h"

namespace zentavo::http {

// Served when the connection's other end is this user's; otherwise the
// reason it is refused. Blocks for one query to the kernel.
PeerCheck checkPeer(const boost::asio::ip::tcp::socket& socket);

}  // namespace zentavo::http
