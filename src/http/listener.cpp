#include "http/listener.h"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <optional>
#include <system_error>

#include "os/detached_thread.h"
#include "os/log.h"
#include "http/connection.h"
#include "http/peer_user.h"
#include "http/private_socket.h"

namespace zentavo::http {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

// Threads for blocking handlers: several probes waiting out their
// deadline and an opener at once.
constexpr std::size_t kBlockingThreads = 4;

struct Listener::State {
  // Declared before the event loop, so that they outlive the connection
  // coroutines that the loop destroys with itself.
  std::shared_ptr<const RouteTable> routes;
  std::optional<asio::thread_pool> blocking;
  std::optional<asio::thread_pool> serial;
  WorkGate serialGate;
  std::optional<SerialTurns> serialTurns;
  std::optional<ConnectionTable> table;
  std::optional<ConnectionContext> context;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer retry{io};
  unsigned short port = 0;
  bool started = false;
  std::chrono::milliseconds backoff{0};
};

namespace {

// Accept failures that say the system is short of something for a moment,
// not that the listener is gone.
bool isTemporary(const error_code& ec) {
  using asio::error::basic_errors;
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
         ec == asio::error::no_memory || ec == asio::error::connection_aborted ||
         ec == asio::error::connection_reset || ec == asio::error::interrupted ||
         ec == asio::error::try_again || ec == asio::error::timed_out ||
         ec == std::errc::too_many_files_open_in_system;
}

void acceptNext(const std::shared_ptr<Listener::State>& state);

// Each reason for turning a peer away is logged once per process.
RefusalLog refusals;

void onAccept(const std::shared_ptr<Listener::State>& state, const error_code& ec,
              tcp::socket socket) {
  if (!ec) {
    state->backoff = std::chrono::milliseconds(0);
    // Turned away (the socket closes here) when another user's, or when
    // every connection is busy.
    if (const PeerCheck peer = checkPeer(socket); !peer) {
      refusals.note(peer.error());
    } else if (state->table->admit()) {
      serveConnection(std::move(socket), *state->context, state->table->add());
    }
    acceptNext(state);
    return;
  }
  if (isTemporary(ec) && state->acceptor.is_open()) {
    // Out of descriptors: the connection that should make way frees one
    // before the retry, so the listener does not wait for a client to go.
    if (ec == asio::error::no_descriptors || ec == std::errc::too_many_files_open_in_system) {
      state->table->evictOne();
    }
    using namespace std::chrono_literals;
    state->backoff = state->backoff == 0ms
                         ? 5ms
                         : std::min<std::chrono::milliseconds>(state->backoff * 2, 1000ms);
    os::logLine("http: Accept error: " + ec.message() + "; retrying in " +
                formatBackoff(state->backoff));
    state->retry.expires_after(state->backoff);
    state->retry.async_wait([state](const error_code&) { acceptNext(state); });
    return;
  }
  const std::string reason = ec == asio::error::operation_aborted || !state->acceptor.is_open()
                                 ? std::string("use of closed network connection")
                                 : ec.message();
  os::logLine("local server stopped: accept tcp 127.0.0.1:" + std::to_string(state->port) + ": " +
              reason);
}

void acceptNext(const std::shared_ptr<Listener::State>& state) {
  asyncAcceptInProcess(state->acceptor, [state](const error_code& ec, tcp::socket socket) {
    onAccept(state, ec, std::move(socket));
  });
}

}  // namespace

base::Result<Listener> Listener::open() {
  auto state = std::make_shared<State>();
  error_code ec;
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
  state->acceptor.open(endpoint.protocol(), ec);
  if (!ec) {
    if (auto kept = keepInProcess(state->acceptor); !kept) return std::unexpected(kept.error());
  }
  if (!ec) state->acceptor.bind(endpoint, ec);
  if (!ec) state->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return std::unexpected(base::Error::system(std::error_code(ec.value(), std::system_category()),
                                               "listen tcp 127.0.0.1:0"));
  }
  state->port = state->acceptor.local_endpoint(ec).port();
  return Listener(std::move(state));
}

std::string Listener::localAddress() const { return "127.0.0.1:" + std::to_string(state_->port); }

unsigned short Listener::port() const { return state_->port; }

void Listener::close() {
  if (!state_->started) {
    error_code ec;
    state_->acceptor.close(ec);
    return;
  }
  // The acceptor belongs to the server task's thread; closing it there
  // cancels the pending accept, which ends the loop.
  asio::post(state_->io, [state = state_] {
    error_code ec;
    state->acceptor.close(ec);
    state->retry.cancel();
  });
}

base::Status startServer(Listener& listener, std::shared_ptr<const RouteTable> routes,
                         const ServerLimits& limits) {
  auto state = listener.state_;
  state->routes = std::move(routes);
  // The pool is the one part of Asio that reports a failure by throwing.
  try {
    state->blocking.emplace(kBlockingThreads);
    state->serial.emplace(1);
  } catch (const std::system_error& e) {
    return std::unexpected(base::Error::system(e.code(), "start blocking pool"));
  }
  state->serialTurns.emplace(state->io.get_executor());
  state->table.emplace(limits.connections);
  state->context.emplace(*state->routes, state->port, state->blocking->get_executor(),
                         state->serial->get_executor(), *state->serialTurns, state->serialGate,
                         limits, &*state->table);
  state->started = true;
  acceptNext(state);
  return os::startDetachedThread([state] { state->io.run(); });
}

bool Listener::drain(std::chrono::milliseconds limit) { return state_->serialGate.waitIdle(limit); }

std::string entryURL(std::string_view localAddress) {
  return "http://" + std::string(localAddress) + "/index.html";
}

std::string formatBackoff(std::chrono::milliseconds delay) {
  if (delay.count() >= 1000 && delay.count() % 1000 == 0) {
    return std::to_string(delay.count() / 1000) + "s";
  }
  return std::to_string(delay.count()) + "ms";
}

}  // namespace zentavo::http
