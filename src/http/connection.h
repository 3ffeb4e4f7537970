// The connection loop: all socket I/O of one HTTP connection.
//
// Every connection is a coroutine on the listener's event loop, one
// thread for all of them; a slow client holds up no one but itself.
// Requests on one connection are answered one after another, in order, so
// pipelined requests come back in the order sent. For each request the loop
// - reads the header (refusing oversized header sections with 431, and
//   with 400 a Transfer-Encoding whose last coding is not chunked, whose
//   body length no one can know);
// - parses the target, applies the guard and matches the route table;
// - reads the body only up to the route's limit, answering
//   "Expect: 100-continue" first; a body left unread closes the
//   connection after the reply, so nothing is drained without bound;
// - calls the handler, on the loop, on the blocking executor or, for a
//   serial route, on the serial executor, one at a time in the order their
//   bodies were complete, telling a request that changes state when a newer
//   one (by its header) already has (serial_turns.h); no request waits on
//   another's body. It writes the response in one gather write (the
//   socket has TCP_NODELAY, so keep-alive clients never wait on Nagle),
//   together with the replies to requests already pipelined behind it.
// A failure that escapes a handler is logged and closes this connection
// only.
//
// A peer is given only so long for each step (ServerLimits), and a
// connection that overstays is closed without a reply, as nginx closes
// one: otherwise any local process could hold connections, and their
// descriptors, for ever, one byte at a time or with none at all.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <optional>

#include "http/connection_table.h"
#include "http/router.h"
#include "http/serial_turns.h"
#include "http/work_gate.h"

namespace zentavo::http {

struct ServerLimits {
  // A request's header section, from its first byte; a new connection's
  // first request, from the accept.
  std::chrono::milliseconds header{10'000};
  // Between the reply to one request and the first byte of the next.
  std::chrono::milliseconds idle{75'000};
  // The part of a request's body that its route reads.
  std::chrono::milliseconds body{30'000};
  // Each write of the queued replies, to a peer that stopped reading.
  std::chrono::milliseconds send{60'000};
  // A serial request's body that brings nothing for this long stops
  // holding the drain (Listener::drain) until its next bytes come. Page
  // bodies come with their header, so only a stalled client reaches it.
  std::chrono::milliseconds bodyStall{50};
  // Connections held at once (ConnectionTable).
  std::size_t connections = 256;
};

struct ConnectionContext {
  const RouteTable& routes;
  unsigned short port;  // the listener's, for the guard
  // Where the handlers of blocking routes run.
  boost::asio::any_io_executor blockingWork;
  // Where the handlers of serial routes run: one thread, so that no
  // blocking handler can hold it.
  boost::asio::any_io_executor serialWork;
  // The order of serial requests, and the gate that each holds from its
  // header to its answer while its body keeps coming.
  SerialTurns& serialTurns;
  WorkGate& serialGate;
  ServerLimits limits = {};
  // The listener's table of connections; none for a lone stream.
  ConnectionTable* table = nullptr;
};

// Starts serving `socket` on its executor and returns at once; the
// connection ends when the peer closes it, an error or a time-out ends it,
// or the table tells it to make way. `context` must outlive the
// executor's event loop; `slot` is the socket's entry in its table.
void serveConnection(boost::asio::ip::tcp::socket socket, const ConnectionContext& context,
                     std::optional<ConnectionTable::Id> slot);

}  // namespace zentavo::http
