// The loopback listener and the server task.
//
// open() binds 127.0.0.1 with port 0, so the operating system picks a free
// port at every start. startServer() runs the server task: one thread
// with an event loop that accepts connections and serves all of them, a
// small pool for the handlers that block, and a thread of its own for the
// serial ones. close() ends the accept loop, after which the task writes
// "local server stopped: %v".
//
// The server holds at most ServerLimits::connections connections and gives
// each step of a request only so long (connection.h, connection_table.h).
// Out of descriptors, it ends the connection that should make way and
// retries the accept after a short pause, rather than wait for a client
// to go.
//
// The process may end while connections are still served: the host waits
// only for the requests of serial routes (drain()), never for the others.
// Everything the server's threads touch is held by shared ownership, so
// nothing is destroyed under them at exit.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/connection.h"
#include "http/router.h"

namespace zentavo::http {

class Listener {
 public:
  static base::Result<Listener> open();

  // "127.0.0.1:<port>".
  std::string localAddress() const;
  unsigned short port() const;

  // Ends the server task's accept loop. Safe to call more than once.
  void close();

  // Waits until no request of a serial route is in progress (its header
  // has arrived, its answer is not yet made, and a body still coming has
  // brought bytes within ServerLimits::bodyStall), for at most `limit`; false
  // when the limit ran out. Teardown calls it after close(), so that a
  // save the page sent just before the window closed reaches the disk.
  bool drain(std::chrono::milliseconds limit);

  struct State;

 private:
  explicit Listener(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
  friend base::Status startServer(Listener& listener, std::shared_ptr<const RouteTable> routes,
                                  const ServerLimits& limits);
};

// Starts the server task and returns at once; an error when the system
// has no threads for it, and then nothing is served.
base::Status startServer(Listener& listener, std::shared_ptr<const RouteTable> routes,
                         const ServerLimits& limits = {});

// "http://<address>/index.html".
std::string entryURL(std::string_view localAddress);

// Go-style duration text for the accept back-off log line ("5ms", "1s").
std::string formatBackoff(std::chrono::milliseconds delay);

}  // namespace zentavo::http
