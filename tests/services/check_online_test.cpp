#include "services/check_online.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http/reply.h"
#include "http/router.h"
#include "tests/support/test_server.h"

namespace zentavo::services {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
// The io_context's own executor: the type-erased default trips GCC's
// -Wnull-dereference inside Asio.
using Executor = asio::io_context::executor_type;
using Acceptor = asio::basic_socket_acceptor<tcp, Executor>;
using Socket = asio::basic_stream_socket<tcp, Executor>;
using namespace std::chrono_literals;

std::string bodyText(const http::Response& response) {
  std::string text;
  for (const http::BodyPart& part : response.body) text += std::get<std::string>(part);
  return text;
}

http::Request requestWith(std::string method) {
  http::Request request;
  request.method = boost::beast::http::string_to_verb(method);
  request.methodText = std::move(method);
  request.target = "/api/check-online";
  request.path = "/api/check-online";
  return request;
}

// A listening socket on a loopback address; nullopt where the address
// family is not available (IPv6 in some containers).
std::optional<Acceptor> listenOn(asio::io_context& context, const std::string& address,
                                      int backlog) {
  boost::system::error_code error;
  const tcp::endpoint endpoint(asio::ip::make_address(address, error), 0);
  if (error) return std::nullopt;
  Acceptor acceptor(context.get_executor());
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(backlog, error);
  if (error) return std::nullopt;
  return acceptor;
}

std::string portOf(const Acceptor& acceptor) {
  boost::system::error_code error;
  return std::to_string(acceptor.local_endpoint(error).port());
}

struct AcceptCase {
  const char* listenAddress;
  const char* probeHost;
};

TEST(CheckOnlineTest, ReachableEndpointIsOnlineAndClosedWithoutAByte) {
  const AcceptCase cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"::1", "::1"},
      // A name, so the resolver runs; where it resolves to ::1 first, the
      // refused IPv6 attempt must fall through to the IPv4 address.
      {"127.0.0.1", "localhost"},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(std::string(c.listenAddress) + " via " + c.probeHost);
    asio::io_context context;
    std::optional<Acceptor> acceptor = listenOn(context, c.listenAddress, 8);
    if (!acceptor) {
      std::printf("no listener on %s here; case skipped\n", c.listenAddress);
      continue;
    }

    const http::Response response =
        checkOnlineHandler(ProbeEndpoint{c.probeHost, portOf(*acceptor), 2000ms})(
            requestWith("GET"));
    EXPECT_EQ(response.status, http::Status::ok);
    EXPECT_EQ(response.headers[http::Field::content_type], http::kJsonContentType);
    EXPECT_EQ(bodyText(response), R"({"online":true})");

    // The probe has returned, so its connection waits in the backlog; what
    // it delivers must be nothing but the end of the stream.
    Socket peer(context.get_executor());
    std::size_t received = 0;
    bool ended = false;
    std::vector<char> buffer(64);
    std::function<void()> readMore = [&] {
      peer.async_read_some(asio::buffer(buffer),
                           [&](const boost::system::error_code& error, std::size_t n) {
                             received += n;
                             if (error == asio::error::eof) {
                               ended = true;
                             } else if (!error) {
                               readMore();
                             }
                           });
    };
    acceptor->async_accept(peer, [&](const boost::system::error_code& error) {
      if (!error) readMore();
    });
    context.run_for(5s);
    EXPECT_TRUE(ended);
    EXPECT_EQ(received, 0u);
  }
}

TEST(CheckOnlineTest, ClosedPortIsOfflineWithoutWaitingForTheBudget) {
  asio::io_context context;
  std::optional<Acceptor> acceptor = listenOn(context, "127.0.0.1", 1);
  ASSERT_TRUE(acceptor);
  const std::string port = portOf(*acceptor);
  acceptor->close();

  const auto start = Clock::now();
  const http::Response response =
      checkOnlineHandler(ProbeEndpoint{"127.0.0.1", port, 10s})(requestWith("GET"));
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(response.status, http::Status::ok);
  EXPECT_EQ(response.headers[http::Field::content_type], http::kJsonContentType);
  EXPECT_EQ(bodyText(response), R"({"online":false})");
  EXPECT_LT(elapsed, 5s);  // loose: refused at once, not timed out
}

TEST(CheckOnlineTest, UnresolvableNameIsOffline) {
  const http::Response response =
      checkOnlineHandler(ProbeEndpoint{"no-such-host.invalid", "443", 2000ms})(
          requestWith("GET"));
  EXPECT_EQ(response.status, http::Status::ok);
  EXPECT_EQ(bodyText(response), R"({"online":false})");
}

TEST(CheckOnlineTest, HangingConnectIsOfflineAfterTheBudget) {
  asio::io_context context;
  // Never accepted, and filled first: a full accept queue makes the
  // listener drop further SYNs, so the probe's attempt hangs.
  std::optional<Acceptor> acceptor = listenOn(context, "127.0.0.1", 0);
  ASSERT_TRUE(acceptor);
  boost::system::error_code error;
  const tcp::endpoint target = acceptor->local_endpoint(error);
  ASSERT_FALSE(error);
  std::vector<std::unique_ptr<Socket>> fillers;
  for (int i = 0; i < 8; ++i) {
    auto filler = std::make_unique<Socket>(context.get_executor());
    filler->async_connect(target, [](const boost::system::error_code&) {});
    fillers.push_back(std::move(filler));
  }
  context.run_for(300ms);

  const auto start = Clock::now();
  const http::Response response = checkOnlineHandler(
      ProbeEndpoint{"127.0.0.1", portOf(*acceptor), std::chrono::milliseconds(kProbeTimeout)})(
      requestWith("GET"));
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(response.status, http::Status::ok);
  EXPECT_EQ(bodyText(response), R"({"online":false})");
  // Loose: it waited for the budget, and not much longer.
  EXPECT_GT(elapsed, 1500ms);
  EXPECT_LT(elapsed, 6s);
}

// Waits, a long while at most, for `ready`; false if it never came.
bool waitFor(const std::function<bool()>& ready) {
  const auto giveUp = Clock::now() + 30s;
  while (!ready()) {
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(CheckOnlineTest, ConcurrentCallersShareTheProbeInFlight) {
  struct Case {
    const char* name;
    bool answer;
  };
  for (const Case c : {Case{"online", true}, Case{"offline", false}}) {
    SCOPED_TRACE(c.name);
    constexpr std::size_t kCallers = 8;
    ProbeInFlight inFlight;
    std::atomic<int> probes = 0;
    // The one probe stays in flight until every other caller has joined it.
    const auto probe = [&] {
      ++probes;
      return waitFor([&] { return inFlight.sharing() == kCallers - 1; }) && c.answer;
    };
    std::vector<std::optional<bool>> answers(kCallers);
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < kCallers; ++i) {
      callers.emplace_back([&, i] { answers[i] = inFlight.run(probe); });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(probes, 1);
    for (const std::optional<bool>& answer : answers) EXPECT_EQ(answer, c.answer);

    // Nothing is remembered once the probe is over.
    EXPECT_EQ(inFlight.run([&] { return ++probes, !c.answer; }), !c.answer);
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(inFlight.sharing(), 0u);
  }
}

TEST(CheckOnlineTest, OtherMethodsAreRefusedWithoutAProbe) {
  asio::io_context context;
  std::optional<Acceptor> acceptor = listenOn(context, "127.0.0.1", 8);
  ASSERT_TRUE(acceptor);
  const http::Handler handler = checkOnlineHandler(ProbeEndpoint{"127.0.0.1", portOf(*acceptor), 2000ms});

  for (const char* method : {"POST", "HEAD", "get", "PUT", "OPTIONS", "DELETE"}) {
    SCOPED_TRACE(method);
    const http::Response response = handler(requestWith(method));
    EXPECT_EQ(response.status, http::Status::method_not_allowed);
    EXPECT_EQ(response.headers[http::Field::content_type], http::kJsonContentType);
    EXPECT_EQ(response.headers.count(http::Field::allow), 0u);
    EXPECT_EQ(bodyText(response), R"({"error":"method not allowed"})");
  }

  // A probe would have left its connection in the accept queue.
  acceptor->non_blocking(true);
  Socket peer(context.get_executor());
  boost::system::error_code error;
  acceptor->accept(peer, error);
  EXPECT_EQ(error, asio::error::would_block);
}

TEST(CheckOnlineTest, OnTheWire) {
  asio::io_context context;
  std::optional<Acceptor> acceptor = listenOn(context, "127.0.0.1", 8);
  ASSERT_TRUE(acceptor);
  const testing::TestServer server(http::RouteTable({http::Route{
      "/api/check-online",
      checkOnlineHandler(ProbeEndpoint{"127.0.0.1", portOf(*acceptor), 2000ms}), 0,
      http::Work::blocking}}));

  const testing::WireResponse online = testing::request(server, "GET", "/api/check-online?x=1");
  EXPECT_EQ(online.status, 200u);
  EXPECT_EQ(online.header("content-type"), http::kJsonContentType);
  EXPECT_EQ(online.body, R"({"online":true})");

  const testing::WireResponse refused = testing::request(server, "POST", "/api/check-online");
  EXPECT_EQ(refused.status, 405u);
  EXPECT_EQ(refused.header("content-type"), http::kJsonContentType);
  EXPECT_FALSE(refused.has("allow"));
  EXPECT_EQ(refused.body, R"({"error":"method not allowed"})");
}

TEST(CheckOnlineTest, ProductProbeAnswersWithinTheBudget) {
  // Whatever this machine's network does, the answer is one of the two and
  // arrives in about two seconds at most.
  const auto start = Clock::now();
  const http::Response response = checkOnlineHandler()(requestWith("GET"));
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(response.status, http::Status::ok);
  const std::string body = bodyText(response);
  EXPECT_TRUE(body == R"({"online":true})" || body == R"({"online":false})") << body;
  EXPECT_LT(elapsed, 5s);
}

}  // namespace
}  // namespace zentavo::services
