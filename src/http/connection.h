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
//   serial route, on the serial executor in the order the requests'
//   headers arrived (serial_turns.h), and writes its response in one gather write (the
//   socket has TCP_NODELAY, so keep-alive clients never wait on Nagle),
//   together with the replies to requests already pipelined behind it.
// A failure that escapes a handler is logged and closes this connection
// only.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "http/router.h"
#include "http/serial_turns.h"
#include "http/work_gate.h"

namespace zentavo::http {

struct ConnectionContext {
  const RouteTable& routes;
  unsigned short port;  // the listener's, for the guard
  // Where the handlers of blocking routes run.
  boost::asio::any_io_executor blockingWork;
  // Where the handlers of serial routes run: one thread, so that no
  // blocking handler can hold it.
  boost::asio::any_io_executor serialWork;
  // The order of serial requests, and the gate that each holds from its
  // header to its answer.
  SerialTurns& serialTurns;
  WorkGate& serialGate;
};

// Starts serving `socket` on its executor and returns at once; the
// connection ends when the peer closes it or an error ends it. `context`
// must outlive the executor's event loop.
void serveConnection(boost::asio::ip::tcp::socket socket, const ConnectionContext& context);

}  // namespace zentavo::http
