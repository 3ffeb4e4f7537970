#include "services/check_online.h"

#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/wait_traits.hpp>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "base/scope_exit.h"
#include "os/detached_thread.h"
#include "http/reply.h"

namespace zentavo::services {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Addresses = tcp::resolver::results_type;
// The io_context's own executor: nothing here needs the type-erased
// default, whose inlined comparisons trip GCC's -Wnull-dereference in Asio.
using Executor = asio::io_context::executor_type;
using Resolver = asio::ip::basic_resolver<tcp, Executor>;
using Socket = asio::basic_stream_socket<tcp, Executor>;
using Timer = asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, Executor>;

// getaddrinfo cannot be interrupted, and Asio's asynchronous resolver joins
// its worker thread when its io_context is destroyed, so an unanswered DNS
// query would hold the reply far beyond the budget either way. The lookup
// therefore runs on a detached thread that this request stops waiting for
// at the deadline; a late answer is simply dropped with the thread.
std::optional<Addresses> resolveWithin(const ProbeEndpoint& endpoint, Clock::time_point deadline) {
  std::promise<Addresses> promise;
  std::future<Addresses> future = promise.get_future();
  auto started = os::startDetachedThread(
      [promise = std::move(promise), host = endpoint.host, port = endpoint.port]() mutable {
        asio::io_context context(1);
        Resolver resolver(context.get_executor());
        boost::system::error_code error;
        Addresses addresses = resolver.resolve(host, port, error);
        promise.set_value(error ? Addresses() : std::move(addresses));
      });
  // No thread to spare: answer "offline" rather than risk blocking.
  if (!started) return std::nullopt;
  if (future.wait_until(deadline) != std::future_status::ready) return std::nullopt;
  Addresses addresses = future.get();
  if (addresses.empty()) return std::nullopt;
  return addresses;
}

// Tries the addresses in the resolver's order until one accepts, all under
// the one deadline; the socket is closed on return, before any byte moves.
bool connectWithin(const Addresses& addresses, Clock::time_point deadline) {
  asio::io_context context(1);
  Socket socket(context.get_executor());
  Timer timer(context.get_executor(), deadline);
  bool connected = false;

  asio::async_connect(socket, addresses,
                      [&](const boost::system::error_code& error, const tcp::endpoint&) {
                        connected = !error;
                        timer.cancel();
                      });
  timer.async_wait([&](const boost::system::error_code& error) {
    // Closing ends the attempt in progress and stops the walk through the
    // remaining addresses.
    if (!error) {
      boost::system::error_code ignored;
      socket.close(ignored);
    }
  });
  context.run();

  boost::system::error_code ignored;
  socket.close(ignored);
  return connected;
}

}  // namespace

bool probeConnection(const ProbeEndpoint& endpoint) {
  const Clock::time_point deadline = Clock::now() + endpoint.timeout;
  const std::optional<Addresses> addresses = resolveWithin(endpoint, deadline);
  if (!addresses) return false;
  return connectWithin(*addresses, deadline);
}

bool ProbeInFlight::run(const std::function<bool()>& probe) {
  std::promise<bool> mine;
  {
    std::unique_lock lock(mutex_);
    if (running_) {
      const std::shared_future<bool> theirs = answer_;
      ++sharing_;
      lock.unlock();
      const bool online = theirs.get();
      lock.lock();
      --sharing_;
      return online;
    }
    running_ = true;
    answer_ = mine.get_future().share();
  }
  // Whoever comes once this probe is over probes afresh; those already
  // waiting hold its future. Were the probe to fail by throwing, they would
  // see the broken promise instead of waiting for ever.
  const base::ScopeExit over([this] {
    const std::lock_guard lock(mutex_);
    running_ = false;
  });
  const bool online = probe();
  mine.set_value(online);
  return online;
}

std::size_t ProbeInFlight::sharing() const {
  const std::lock_guard lock(mutex_);
  return sharing_;
}

http::Handler checkOnlineHandler() {
  return checkOnlineHandler(
      ProbeEndpoint{std::string(kProbeHost), std::string(kProbePort), kProbeTimeout});
}

http::Handler checkOnlineHandler(ProbeEndpoint endpoint) {
  // Shared by every copy of the handler, so that all requests meet at it.
  auto inFlight = std::make_shared<ProbeInFlight>();
  return [endpoint = std::move(endpoint), inFlight](const http::Request& request) {
    if (request.methodText != "GET") return http::methodNotAllowed();
    const bool online = inFlight->run([&endpoint] { return probeConnection(endpoint); });
    return http::jsonReply(http::Status::ok, online ? R"({"online":true})" : R"({"online":false})");
  };
}

}  // namespace zentavo::services
