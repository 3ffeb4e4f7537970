// The connection loop on a real loopback socket: framing, keep-alive,
// pipelining, body limits and failures, checked on the bytes the client
// receives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "http/reply.h"
#include "tests/http/inheritable_sockets.h"
#include "tests/support/test_server.h"

namespace zentavo::testing {
namespace {

using http::Request;
using http::Response;

constexpr std::size_t kEchoLimit = 10;

http::RouteTable connectionTable(std::shared_future<void> release) {
  return http::RouteTable({
      {"/echo",
       [](const Request& request) {
         return http::jsonReply(http::Status::ok,
                                request.body + (request.bodyError ? "|error" : ""));
       },
       kEchoLimit},
      {"/throw", [](const Request&) -> Response { throw std::runtime_error("boom"); }, 0},
      {"/wait",
       [release](const Request&) {
         release.wait_for(std::chrono::seconds(10));
         return http::jsonReply(http::Status::ok, "released");
       },
       // On the pool: on the event loop it would hold up every connection.
       0, http::Work::blocking},
      {"/status/",
       [](const Request& request) {
         // "/status/304": a reply of that status, with a body whatever the
         // status allows, for the loop to frame.
         Response response;
         response.status = static_cast<http::Status>(std::stoi(request.path.substr(8)));
         response.body.emplace_back("abc");
         return response;
       },
       0},
      {"/", [](const Request& request) { return http::jsonReply(http::Status::ok, "root" + request.path); },
       0},
  });
}

class ConnectionTest : public ::testing::Test {
 protected:
  std::promise<void> release_;
  TestServer server_{connectionTable(release_.get_future().share())};

  std::string get(std::string_view target, std::string_view extra = {}) const {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + server_.host() + "\r\n" +
           std::string(extra) + "\r\n";
  }
};

TEST_F(ConnectionTest, WritesOneWellFormedResponse) {
  const WireResponse response = request(server_, "GET", "/x");
  EXPECT_EQ(response.status, 200u);
  EXPECT_EQ(response.body, "root/x");
  EXPECT_EQ(response.header("content-length"), "6");
  EXPECT_EQ(response.header("content-type"), "application/json; charset=utf-8");
  EXPECT_TRUE(response.has("date"));
  EXPECT_EQ(response.header("connection"), "close");
}

// Handlers leave framing to the loop: the length for every status that
// has a body, none for those that cannot, and for HEAD the GET's head alone.
TEST_F(ConnectionTest, FramesEveryReplyFromItsStatusAndMethod) {
  struct Case {
    std::string_view method;
    std::string_view status;
    std::string_view length;  // "" when there must be no Content-Length
    std::string_view body;
  };
  const Case cases[] = {
      {"GET", "200", "3", "abc"}, {"HEAD", "200", "3", ""}, {"GET", "206", "3", "abc"},
      {"GET", "416", "3", "abc"}, {"HEAD", "404", "3", ""}, {"GET", "304", "", ""},
      {"GET", "204", "", ""},     {"HEAD", "304", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::string(c.status));
    RawClient client(server_.port());
    const std::string line = std::string(c.method) + " /status/" + std::string(c.status) +
                             " HTTP/1.1\r\nHost: " + server_.host() + "\r\n\r\n";
    // A second request behind the first shows where the first one ended.
    client.send(line + get("/next"));
    const WireResponse response = client.read(/*head=*/c.method == "HEAD");
    EXPECT_EQ(std::to_string(response.status), c.status);
    EXPECT_EQ(response.has("content-length"), !c.length.empty());
    EXPECT_EQ(response.header("content-length"), c.length);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(client.read().body, "root/next");
  }
}

TEST_F(ConnectionTest, AnswersPipelinedRequestsInOrderOnOneConnection) {
  RawClient client(server_.port());
  client.send(get("/1") + get("/2") + "HEAD /3 HTTP/1.1\r\nHost: " + server_.host() + "\r\n\r\n" +
              get("/4"));
  EXPECT_EQ(client.read().body, "root/1");
  EXPECT_EQ(client.read().body, "root/2");
  const WireResponse head = client.read(/*head=*/true);
  EXPECT_EQ(head.header("content-length"), "6");
  EXPECT_TRUE(head.body.empty());
  // A HEAD sends no body, so the next response starts right after its head.
  EXPECT_EQ(client.read().body, "root/4");
}

TEST_F(ConnectionTest, Http10ClosesUnlessAskedToKeepAlive) {
  RawClient plain(server_.port());
  plain.send("GET /a HTTP/1.0\r\n\r\n");
  const WireResponse first = plain.read();
  EXPECT_EQ(first.version, "HTTP/1.0");
  EXPECT_TRUE(plain.closedByPeer());

  RawClient kept(server_.port());
  kept.send("GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(kept.read().header("connection"), "keep-alive");
  kept.send("GET /b HTTP/1.0\r\n\r\n");
  EXPECT_EQ(kept.read().body, "root/b");
}

TEST_F(ConnectionTest, ReadsBodiesUpToTheRouteLimit) {
  struct Case {
    std::string_view name;
    std::string framing;  // headers and body after the Host line
    std::string body;
    bool closes;
  };
  const Case cases[] = {
      {"content-length", "Content-Length: 5\r\n\r\nhello", "hello", false},
      {"chunked", "Transfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n", "hello", false},
      {"empty", "Content-Length: 0\r\n\r\n", "", false},
      // Beyond the limit the rest is never read, and the connection closes.
      {"over the limit", "Content-Length: 20\r\n\r\n0123456789abcdefghij", "0123456789", true},
      {"chunked over the limit",
       "Transfer-Encoding: chunked\r\n\r\n8\r\n01234567\r\n8\r\n89abcdef\r\n0\r\n\r\n", "0123456789",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server_.port());
    client.send("POST /echo HTTP/1.1\r\nHost: " + server_.host() + "\r\n" + c.framing);
    const WireResponse response = client.read();
    EXPECT_EQ(response.body, c.body);
    if (c.closes) {
      EXPECT_TRUE(client.closedByPeer());
    } else {
      client.send(get("/after"));
      EXPECT_EQ(client.read().body, "root/after");
    }
  }
}

TEST_F(ConnectionTest, AnswersExpectContinueBeforeReadingTheBody) {
  RawClient client(server_.port());
  client.send("POST /echo HTTP/1.1\r\nHost: " + server_.host() +
              "\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
  const WireResponse interim = client.read();
  EXPECT_EQ(interim.status, 100u);
  client.send("ok");
  EXPECT_EQ(client.read().body, "ok");
}

TEST_F(ConnectionTest, ATruncatedBodyReachesTheHandlerAsAnError) {
  RawClient client(server_.port());
  client.send("POST /echo HTTP/1.1\r\nHost: " + server_.host() +
              "\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\nzz\r\n");
  EXPECT_EQ(client.read().body, "ab|error");
  EXPECT_TRUE(client.closedByPeer());
}

TEST_F(ConnectionTest, RefusesBadFramingAndClosesTheConnection) {
  struct Case {
    std::string_view name;
    std::string request;
    unsigned status;
  };
  const std::string host = "Host: " + server_.host() + "\r\n";
  const Case cases[] = {
      {"length and chunked", "POST /echo HTTP/1.1\r\n" + host +
                                 "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       400},
      {"two lengths", "POST /echo HTTP/1.1\r\n" + host + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
       400},
      {"bad length", "POST /echo HTTP/1.1\r\n" + host + "Content-Length: 3x\r\n\r\nabc", 400},
      {"bad target escape", "GET /a%zz HTTP/1.1\r\n" + host + "\r\n", 400},
      {"http/2 request line", "GET / HTTP/2.0\r\n" + host + "\r\n", 505},
      {"space inside the target", "GET /a b.txt HTTP/1.1\r\n" + host + "\r\n", 400},
      {"unreadable version", "GET / HTTP/one\r\n" + host + "\r\n", 400},
      {"http/0.9-style line", "GET /\r\n" + host + "\r\n", 400},
      {"huge header section", "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(70000, 'a') + "\r\n\r\n",
       431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server_.port());
    client.send(c.request);
    const WireResponse response = client.read();
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_TRUE(client.closedByPeer());
  }
}

TEST_F(ConnectionTest, AHandlerFailureClosesOnlyItsConnection) {
  RawClient failing(server_.port());
  failing.send(get("/throw"));
  EXPECT_TRUE(failing.closedByPeer());
  EXPECT_EQ(request(server_, "GET", "/still-here").body, "root/still-here");
}

TEST_F(ConnectionTest, ServesConnectionsAtTheSameTime) {
  // The first request blocks its connection's thread until the second,
  // on another connection, has been answered.
  RawClient blocked(server_.port());
  blocked.send(get("/wait"));
  EXPECT_EQ(request(server_, "GET", "/other").body, "root/other");
  release_.set_value();
  EXPECT_EQ(blocked.read().body, "released");
}

TEST_F(ConnectionTest, RefusesForeignHostsBeforeRouting) {
  RawClient client(server_.port());
  client.send("GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n");
  const WireResponse response = client.read();
  EXPECT_EQ(response.status, 403u);
  EXPECT_EQ(response.body, "403 Forbidden\n");
  EXPECT_EQ(response.header("x-content-type-options"), "nosniff");
}

// HEAD tells the length GET would send, and sends none of it: the next
// response on the connection starts right after the head.
TEST_F(ConnectionTest, HeadOfARedirectSendsTheLengthOfTheGet) {
  RawClient client(server_.port());
  client.send(get("/a//b"));
  const WireResponse asGet = client.read();
  ASSERT_EQ(asGet.status, 301u);
  ASSERT_FALSE(asGet.body.empty());
  client.send("HEAD /a//b HTTP/1.1\r\nHost: " + server_.host() + "\r\n\r\n" + get("/x"));
  const WireResponse head = client.read(true);
  EXPECT_EQ(head.status, 301u);
  EXPECT_EQ(head.header("content-length"), std::to_string(asGet.body.size()));
  EXPECT_EQ(head.header("location"), "/a/b");
  EXPECT_EQ(client.read().body, "root/x");
}

// The web engine's helper processes and the browser the host starts must
// not hold the server's port open: neither the listener nor an accepted
// connection is inherited by a child.
TEST_F(ConnectionTest, NoServerSocketIsInheritedByAChild) {
  RawClient first(server_.port());
  RawClient second(server_.port());
  for (RawClient* client : {&first, &second}) {
    client->send(get("/x"));
    EXPECT_EQ(client->read().status, 200u);
  }
  const SocketScan scan = scanServerSockets(server_.port());
  EXPECT_GE(scan.serverSockets, 3) << "the listener and two connections";
  EXPECT_TRUE(scan.inheritable.empty()) << ::testing::PrintToString(scan.inheritable);
}

// Serial routes: one at a time, in the order their bodies were complete, on
// a thread that handlers of blocking routes can never all take; a request
// older by its header than one that already changed the state is told so.
class SerialWorkTest : public ::testing::Test {
 protected:
  static constexpr std::chrono::milliseconds kBodyStall{400};

  std::mutex mutex_;
  std::vector<std::string> order_;
  std::atomic<int> started_{0};
  std::atomic<int> finished_{0};
  std::promise<void> release_;
  TestServer server_{table(), limits()};

  static http::ServerLimits limits() {
    http::ServerLimits limits;
    // Long enough that a sender under load keeps its pace within it.
    limits.bodyStall = kBodyStall;
    return limits;
  }

  http::RouteTable table() {
    auto released = release_.get_future().share();
    return http::RouteTable({
        {"/serial",
         [this](const Request& request) {
           // As the settings do: a body that broke off is refused, and so
           // is "refused".
           if (request.bodyError || request.body == "refused") {
             return http::jsonReply(http::Status::bad_request, "");
           }
           ++started_;
           std::this_thread::sleep_for(std::chrono::milliseconds(request.body == "slow" ? 300 : 2));
           const std::string seen = request.methodText == "GET" ? "read"
                                    : request.overtaken         ? request.body + " (overtaken)"
                                                                : request.body;
           {
             const std::lock_guard lock(mutex_);
             order_.push_back(seen);
           }
           ++finished_;
           return http::jsonReply(http::Status::ok, seen);
         },
         16, http::Work::serial},
        {"/blocked",
         [released](const Request&) {
           released.wait_for(std::chrono::seconds(20));
           return http::jsonReply(http::Status::ok, "released");
         },
         0, http::Work::blocking},
    });
  }

  std::string post(std::string_view body) const {
    return "POST /serial HTTP/1.1\r\nHost: " + server_.host() +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  }

  void waitFor(const std::atomic<int>& counter, int value) const {
    for (int i = 0; i < 1000 && counter < value; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The reply on `client`, which must come within a second: far sooner
  // than any time-out that a stalled request could end with.
  static WireResponse readSoon(RawClient& client) {
    const auto start = std::chrono::steady_clock::now();
    WireResponse reply = client.read();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    return reply;
  }
};

TEST_F(SerialWorkTest, RunsInArrivalOrderWhileTheBlockingPoolIsFull) {
  std::vector<std::unique_ptr<RawClient>> blocked;
  for (int i = 0; i < 8; ++i) {
    blocked.push_back(std::make_unique<RawClient>(server_.port()));
    blocked.back()->send("GET /blocked HTTP/1.1\r\nHost: " + server_.host() + "\r\n\r\n");
  }
  std::vector<std::unique_ptr<RawClient>> clients;
  std::vector<std::string> sent;
  for (int i = 0; i < 30; ++i) {
    sent.push_back(std::to_string(i));
    clients.push_back(std::make_unique<RawClient>(server_.port()));
    clients.back()->send(post(sent.back()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (std::size_t i = 0; i < clients.size(); ++i) {
    EXPECT_EQ(clients[i]->read().body, sent[i]);
  }
  EXPECT_EQ(order_, sent);
  release_.set_value();
  for (auto& client : blocked) EXPECT_EQ(client->read().body, "released");
}

// Requests whose header came first but whose body has not: none of them
// holds up a later request. Once complete, an older one is told that a
// newer one has changed the state since, unless that one only read or was
// refused; one that goes away changes nothing.
TEST_F(SerialWorkTest, NoBodyWaitsOnAnotherAndTheNewestByItsHeaderWins) {
  const auto sendAllBut = [this](RawClient& client, std::string_view body, std::size_t kept) {
    const std::string request = post(body);
    client.send(request.substr(0, request.size() - kept));
    return request.substr(request.size() - kept);
  };
  RawClient beforeRead(server_.port());
  const std::string beforeReadRest = sendAllBut(beforeRead, "before read", 3);
  RawClient beforeRefused(server_.port());
  const std::string beforeRefusedRest = sendAllBut(beforeRefused, "before refused", 3);
  RawClient overtaken(server_.port());
  const std::string overtakenRest = sendAllBut(overtaken, "first", 3);
  auto gone = std::make_unique<RawClient>(server_.port());
  sendAllBut(*gone, "never", 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  RawClient reader(server_.port());
  reader.send("GET /serial HTTP/1.1\r\nHost: " + server_.host() + "\r\n\r\n");
  EXPECT_EQ(readSoon(reader).body, "read");
  beforeRead.send(beforeReadRest);
  EXPECT_EQ(readSoon(beforeRead).body, "before read");

  RawClient refused(server_.port());
  refused.send(post("refused"));
  EXPECT_EQ(readSoon(refused).status, 400u);
  beforeRefused.send(beforeRefusedRest);
  EXPECT_EQ(readSoon(beforeRefused).body, "before refused");

  RawClient late(server_.port());
  late.send(post("second"));
  EXPECT_EQ(readSoon(late).body, "second");
  overtaken.send(overtakenRest);
  EXPECT_EQ(readSoon(overtaken).body, "first (overtaken)");
  gone.reset();

  // A request newer than every other changes the state again.
  RawClient last(server_.port());
  last.send(post("third"));
  EXPECT_EQ(readSoon(last).body, "third");
  EXPECT_EQ(order_, (std::vector<std::string>{"read", "before read", "before refused", "second",
                                              "first (overtaken)", "third"}));
  release_.set_value();
}

// The exit waits for a body whose bytes keep coming, but not for one that
// has stalled: that one is taken up again with its next bytes.
TEST_F(SerialWorkTest, DrainWaitsForABodyStillComingButNotForAStalledOne) {
  RawClient stalled(server_.port());
  const std::string stalledRequest = post("stalled");
  stalled.send(stalledRequest.substr(0, stalledRequest.size() - 7));
  RawClient slow(server_.port());
  const std::string request = post("slow");
  slow.send(request.substr(0, request.size() - 4));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server_.listener().close();

  // The slow body brings a byte well within the stall time each time, so
  // the drain waits; once it is in, the handler runs and the drain ends.
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    for (std::size_t i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(kBodyStall / 4);
      slow.send(request.substr(request.size() - 4 + i, 1));
    }
    trickling = false;
  });
  EXPECT_FALSE(server_.listener().drain(kBodyStall / 2));
  trickle.join();
  ASSERT_FALSE(trickling);
  slow.send(request.substr(request.size() - 1));
  waitFor(started_, 1);
  // The stalled request never completes, and holds nothing.
  EXPECT_TRUE(server_.listener().drain(std::chrono::seconds(5)));
  EXPECT_EQ(finished_, 1);
  EXPECT_EQ(slow.read().body, "slow");

  // Its bytes take it up again: the drain waits for it while they come.
  stalled.send(stalledRequest.substr(stalledRequest.size() - 7, 6));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(server_.listener().drain(std::chrono::milliseconds(20)));
  stalled.send(stalledRequest.substr(stalledRequest.size() - 1));
  EXPECT_EQ(stalled.read().body, "stalled (overtaken)");
  EXPECT_TRUE(server_.listener().drain(std::chrono::seconds(5)));
  release_.set_value();
}

TEST(AcceptBackoff, PrintsDurationsTheWayTheLogLineShowsThem) {
  using std::chrono::milliseconds;
  EXPECT_EQ(http::formatBackoff(milliseconds(5)), "5ms");
  EXPECT_EQ(http::formatBackoff(milliseconds(640)), "640ms");
  EXPECT_EQ(http::formatBackoff(milliseconds(1000)), "1s");
}

TEST(Listener, ClosingEndsTheAcceptLoop) {
  auto listener = http::Listener::open();
  ASSERT_TRUE(listener);
  EXPECT_TRUE(listener->localAddress().starts_with("127.0.0.1:"));
  EXPECT_NE(listener->port(), 0);
  EXPECT_EQ(http::entryURL(listener->localAddress()),
            "http://" + listener->localAddress() + "/index.html");
  ASSERT_TRUE(http::startServer(*listener, std::make_shared<const http::RouteTable>(std::vector<http::Route>{})));
  listener->close();
  // Once the loop has closed the socket, nothing listens on the port.
  bool refused = false;
  for (int attempt = 0; attempt < 100 && !refused; ++attempt) {
    try {
      RawClient probe(listener->port());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } catch (const std::exception&) {
      refused = true;
    }
  }
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace zentavo::testing

namespace zentavo::testing {
namespace {

using namespace std::chrono_literals;

// Short enough for a test to outwait, long enough for any loaded machine
// to send a request that is not meant to be cut.
http::ServerLimits shortLimits() {
  http::ServerLimits limits;
  limits.header = 300ms;
  limits.idle = 300ms;
  limits.body = 300ms;
  limits.send = 300ms;
  return limits;
}

// A route whose handler runs on the pool until the test lets it go, and
// counts the handlers that have started.
struct HeldRoute {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started = 0;

  http::Route route() {
    return {"/held",
            [this](const Request&) {
              ++started;
              released.wait();
              return http::jsonReply(http::Status::ok, "held");
            },
            0, http::Work::blocking};
  }

  void waitForStarted(int count) const {
    while (started < count) std::this_thread::sleep_for(1ms);
  }
};

http::RouteTable rootAnd(http::Route extra) {
  std::vector<http::Route> routes;
  routes.push_back(std::move(extra));
  routes.push_back({"/",
                    [](const Request& request) {
                      return http::jsonReply(http::Status::ok, "root" + request.path);
                    },
                    kEchoLimit});
  return http::RouteTable(std::move(routes));
}

TEST(ConnectionLimits, APeerThatOverstaysIsClosedWithoutAReply) {
  HeldRoute held;
  const TestServer server(rootAnd(held.route()), shortLimits());
  const std::string host = "Host: " + server.host() + "\r\n";
  struct Case {
    const char* name;
    std::string first;  // sent and answered before the pause, if any
    std::string sent;   // then this, and nothing more
  };
  const Case cases[] = {
      {"a new connection that sends nothing", "", ""},
      {"half a header", "", "GET / HTTP/1.1\r\n" + host},
      {"a kept-alive connection left idle", "GET /a HTTP/1.1\r\n" + host + "\r\n", ""},
      {"half a header after a request", "GET /a HTTP/1.1\r\n" + host + "\r\n", "GET /b HTTP/1.1\r\n"},
      {"a body short of its length", "",
       "POST / HTTP/1.1\r\n" + host + "Content-Length: 10\r\n\r\nabc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server.port());
    if (!c.first.empty()) {
      client.send(c.first);
      EXPECT_EQ(client.read().status, 200u);
    }
    if (!c.sent.empty()) client.send(c.sent);
    // closedByPeer() is false when any byte arrives first.
    EXPECT_TRUE(client.closedByPeer());
  }
  EXPECT_EQ(request(server, "GET", "/still-here").body, "root/still-here");
}

// The header's time-out runs from its first byte: a client that sends a
// byte now and then, each well within the time-out, is still cut off.
TEST(ConnectionLimits, AHeaderTrickledByteByByteIsCutOff) {
  HeldRoute held;
  const TestServer server(rootAnd(held.route()), shortLimits());
  RawClient client(server.port());
  const std::string header = "GET / HTTP/1.1\r\nHost: " + server.host() + "\r\nX-Pad: ";
  client.send(header);
  bool cut = false;
  // Far longer than the time-out in all, unless the server cuts it short.
  for (int i = 0; i < 400 && !cut; ++i) {
    std::this_thread::sleep_for(50ms);
    try {
      client.send("a");
    } catch (const std::exception&) {
      cut = true;
    }
  }
  EXPECT_TRUE(cut || client.closedByPeer());
}

TEST(ConnectionLimits, NoTimeOutRunsWhileAHandlerWorks) {
  HeldRoute held;
  const TestServer server(rootAnd(held.route()), shortLimits());
  RawClient client(server.port());
  client.send("GET /held HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n");
  held.waitForStarted(1);
  // Well past every time-out of the server's.
  std::this_thread::sleep_for(1500ms);
  held.release.set_value();
  EXPECT_EQ(client.read().body, "held");
}

TEST(ConnectionLimits, PastTheCapTheOldestIdleConnectionMakesWay) {
  HeldRoute held;
  http::ServerLimits limits;
  limits.connections = 3;
  const TestServer server(rootAnd(held.route()), limits);
  const std::string get = "GET /x HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n";
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 3; ++i) {
    idle.push_back(std::make_unique<RawClient>(server.port()));
    idle.back()->send(get);
    EXPECT_EQ(idle.back()->read().status, 200u);
  }
  EXPECT_EQ(request(server, "GET", "/newcomer").body, "root/newcomer");
  EXPECT_TRUE(idle[0]->closedByPeer());
  for (std::size_t i = 1; i < idle.size(); ++i) {
    SCOPED_TRACE(i);
    idle[i]->send(get);
    EXPECT_EQ(idle[i]->read().body, "root/x");
  }
}

TEST(ConnectionLimits, WhenEveryConnectionIsBusyANewcomerIsTurnedAway) {
  HeldRoute held;
  http::ServerLimits limits;
  limits.connections = 2;
  const TestServer server(rootAnd(held.route()), limits);
  std::vector<std::unique_ptr<RawClient>> busy;
  for (int i = 0; i < 2; ++i) {
    busy.push_back(std::make_unique<RawClient>(server.port()));
    busy.back()->send("GET /held HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n");
  }
  held.waitForStarted(2);
  RawClient newcomer(server.port());
  EXPECT_TRUE(newcomer.closedByPeer());
  held.release.set_value();
  for (auto& client : busy) EXPECT_EQ(client->read().body, "held");
}

}  // namespace
}  // namespace zentavo::testing
