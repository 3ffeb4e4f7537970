// The connection loop: all socket I/O of one HTTP connection.
//
// Requests on one connection are answered one after another, in order, so
// pipelined requests come back in the order sent. For each request the loop
// - reads the header (refusing oversized header sections with 431, and
//   with 400 a Transfer-Encoding whose last coding is not chunked, whose
//   body length no one can know);
// - parses the target, applies the guard and matches the route table;
// - reads the body only up to the route's limit, answering
//   "Expect: 100-continue" first; a body left unread closes the
//   connection after the reply, so nothing is drained without bound;
// - calls the handler, and writes its response in one gather write (the
//   socket has TCP_NODELAY, so keep-alive clients never wait on Nagle).
// A failure that escapes a handler is logged and closes this connection
// only.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "http/router.h"

namespace zentavo::http {

struct ConnectionContext {
  const RouteTable& routes;
  unsigned short port;  // the listener's, for the guard
};

// Serves `socket` until the peer closes it or an error ends the
// connection. Blocking; runs on the connection's own thread.
void serveConnection(boost::asio::ip::tcp::socket socket, const ConnectionContext& context);

}  // namespace zentavo::http
