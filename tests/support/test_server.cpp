#include "tests/support/test_server.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <stdexcept>

#include "base/text.h"

namespace zentavo::testing {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using boost::system::error_code;

TestServer::TestServer(http::RouteTable routes, const http::ServerLimits& limits) {
  auto listener = http::Listener::open();
  if (!listener) throw std::runtime_error(listener.error().message);
  listener_ = std::make_unique<http::Listener>(std::move(*listener));
  auto started = http::startServer(*listener_, std::make_shared<const http::RouteTable>(std::move(routes)), limits);
  if (!started) throw std::runtime_error(started.error().message);
}

TestServer::~TestServer() { listener_->close(); }

bool WireResponse::has(std::string_view name) const { return headers.contains(std::string(name)); }

std::string WireResponse::header(std::string_view name) const {
  const auto it = headers.find(std::string(name));
  return it == headers.end() ? std::string() : it->second;
}

RawClient::RawClient(unsigned short port) : socket_(io_) {
  socket_.connect({asio::ip::make_address_v4("127.0.0.1"), port});
}

void RawClient::send(std::string_view bytes) { asio::write(socket_, asio::buffer(bytes)); }

WireResponse RawClient::read(bool head) {
  bhttp::response_parser<bhttp::string_body> parser;
  parser.skip(head);
  parser.eager(true);
  parser.body_limit(boost::none);
  WireResponse out;
  error_code ec;
  char chunk[65536];
  while (!parser.is_done()) {
    if (!pending_.empty()) {
      const std::size_t used = parser.put(asio::buffer(pending_), ec);
      out.raw.append(pending_, 0, used);
      pending_.erase(0, used);
      if (ec == bhttp::error::need_more) ec = {};
      if (ec) throw std::runtime_error("bad response: " + ec.message());
      if (parser.is_done()) break;
      if (used > 0) continue;
    }
    const std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
    if (ec == asio::error::eof) {
      parser.put_eof(ec);
      if (ec) throw std::runtime_error("connection closed mid-response");
      break;
    }
    if (ec) throw std::runtime_error("read failed: " + ec.message());
    pending_.append(chunk, n);
  }
  const auto& message = parser.get();
  out.status = message.result_int();
  out.version = message.version() == 11 ? "HTTP/1.1" : "HTTP/1.0";
  for (const auto& field : message) {
    std::string name(field.name_string());
    name = base::lowerAscii(name);
    out.headers.emplace(std::move(name), std::string(field.value()));
  }
  out.body = message.body();
  return out;
}

bool RawClient::closedByPeer() {
  if (!pending_.empty()) return false;
  char byte;
  error_code ec;
  socket_.read_some(asio::buffer(&byte, 1), ec);
  return ec == asio::error::eof || ec == asio::error::connection_reset;
}

WireResponse request(const TestServer& server, std::string_view method, std::string_view target,
                     std::string_view extraHeaders, std::string_view body) {
  RawClient client(server.port());
  std::string bytes;
  bytes += method;
  bytes += ' ';
  bytes += target;
  bytes += " HTTP/1.1\r\nHost: " + server.host() + "\r\nConnection: close\r\n";
  bytes += extraHeaders;
  if (!body.empty()) bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  bytes += "\r\n";
  bytes += body;
  client.send(bytes);
  return client.read(method == "HEAD");
}

}  // namespace zentavo::testing
