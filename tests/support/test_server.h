// A real server on a loopback port and a raw-socket client, so that tests
// check the exact bytes on the wire.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "http/listener.h"
#include "http/router.h"

namespace zentavo::testing {

class TestServer {
 public:
  explicit TestServer(http::RouteTable routes, const http::ServerLimits& limits = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  unsigned short port() const { return listener_->port(); }
  // "127.0.0.1:<port>", the Host that the guard lets through.
  std::string host() const { return listener_->localAddress(); }
  http::Listener& listener() { return *listener_; }

 private:
  std::unique_ptr<http::Listener> listener_;
};

struct WireResponse {
  unsigned status = 0;
  std::string version;                        // "HTTP/1.1"
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string raw;  // the exact bytes, head and body

  bool has(std::string_view name) const;
  // The value of a header that occurs once; empty when absent.
  std::string header(std::string_view name) const;
};

class RawClient {
 public:
  explicit RawClient(unsigned short port);

  void send(std::string_view bytes);
  // Reads one response; `head` tells the parser not to expect a body.
  WireResponse read(bool head = false);
  // True when the server has closed the connection (reads end of stream).
  bool closedByPeer();

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::string pending_;
};

// One request on a fresh connection: "METHOD target" with Host set to the
// server's, plus `extraHeaders` (each ending in CRLF) and `body`.
WireResponse request(const TestServer& server, std::string_view method, std::string_view target,
                     std::string_view extraHeaders = {}, std::string_view body = {});

}  // namespace zentavo::testing
