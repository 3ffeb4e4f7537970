#include "server/connection.h"

#include <algorithm>
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/log.h"
#include "server/guard.h"
#include "server/http_date.h"
#include "server/reply.h"
#include "server/url.h"

namespace zentavo::http {
namespace {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using boost::system::error_code;
using tcp = asio::ip::tcp;

// Larger header sections are refused with 431; browsers send a few KiB.
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
// File bytes are read into this much memory at a time, per connection.
constexpr std::size_t kStageSize = 64 * 1024;
constexpr std::size_t kBodyChunk = 16 * 1024;

bool bodyAllowed(Status status) {
  const auto code = static_cast<unsigned>(status);
  return code >= 200 && status != Status::no_content && status != Status::not_modified;
}

// Whether a request line the parser refused for its version names a
// well-formed one other than 1.x ("GET / HTTP/2.0"), which gets 505. Any
// other refusal is a malformed line, most often a space inside the target
// ("GET /a b HTTP/1.1", whose version would be "b HTTP/1.1"), which gets 400.
bool namesAnotherVersion(std::string_view requestLine) {
  const std::size_t first = requestLine.find(' ');
  if (first == std::string_view::npos) return false;
  const std::size_t second = requestLine.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view version = requestLine.substr(second + 1);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return version.size() == 8 && version.starts_with("HTTP/") && digit(version[5]) &&
         version[6] == '.' && digit(version[7]);
}

void appendHead(std::string& out, const Response& response, unsigned version, bool keepAlive) {
  out.clear();
  out += version >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ";
  out += std::to_string(static_cast<unsigned>(response.status));
  out += ' ';
  out += bhttp::obsolete_reason(response.status);
  out += "\r\n";
  for (const auto& field : response.headers) {
    out += field.name_string();
    out += ": ";
    out += field.value();
    out += "\r\n";
  }
  if (response.headers.find(Field::date) == response.headers.end()) {
    out += "Date: ";
    out += currentHttpDate();
    out += "\r\n";
  }
  if (bodyAllowed(response.status) &&
      response.headers.find(Field::content_length) == response.headers.end()) {
    out += "Content-Length: ";
    out += std::to_string(response.bodySize());
    out += "\r\n";
  }
  if (!keepAlive && version >= 11) out += "Connection: close\r\n";
  if (keepAlive && version < 11) out += "Connection: keep-alive\r\n";
  out += "\r\n";
}

// What differs between a socket and the in-memory stream of serveBytes().
void prepareStream(tcp::socket& socket) {
  error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  // Accepted by an asynchronous accept, the socket is non-blocking; this
  // thread only blocks on it, and a blocking socket saves a poll per read.
  socket.native_non_blocking(false, ec);
}

void closeStream(tcp::socket& socket) {
  error_code ec;
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

std::string peerOf(const tcp::socket& socket) {
  error_code ec;
  const auto endpoint = socket.remote_endpoint(ec);
  if (ec) return "unknown peer";
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

void prepareStream(boost::beast::test::stream&) {}
void closeStream(boost::beast::test::stream& stream) { stream.close(); }
std::string peerOf(const boost::beast::test::stream&) { return "in-memory peer"; }

template <class Stream>
class Connection {
 public:
  Connection(Stream socket, const ConnectionContext& context)
      : socket_(std::move(socket)), context_(context) {}

  void serve() {
    prepareStream(socket_);
    while (serveOne()) {
    }
    closeStream(socket_);
  }

 private:
  // Answers one request; false when the connection is to close.
  bool serveOne() {
    bhttp::request_parser<bhttp::buffer_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(boost::none);
    error_code ec;
    bhttp::read_header(socket_, buffer_, parser, ec);
    if (ec) {
      if (ec == bhttp::error::bad_version && namesAnotherVersion(pendingRequestLine())) {
        send(errorReply(Status::http_version_not_supported, "505 HTTP Version Not Supported"), 11,
             false);
      } else if (ec == bhttp::error::header_limit) {
        send(errorReply(Status::request_header_fields_too_large,
                        "431 Request Header Fields Too Large"),
             11, false);
      } else if (ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
                 ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message) {
        send(badRequest(), 11, false);
      }
      return false;
    }

    auto& message = parser.get();
    // With a coding other than chunked last, the body's length is unknown:
    // reading on would take the rest of it for the next request.
    if (message.find(Field::transfer_encoding) != message.end() && !parser.chunked()) {
      send(badRequest(), 11, false);
      return false;
    }
    Request request;
    request.method = message.method();
    request.methodText = std::string(message.method_string());
    request.version = message.version();
    request.target = std::string(message.target());
    if (request.version / 10 != 1) {
      send(errorReply(Status::http_version_not_supported, "505 HTTP Version Not Supported"), 11,
           false);
      return false;
    }
    auto target = parseTarget(request.target);
    if (!target) {
      send(badRequest(), request.version, false);
      return false;
    }
    request.path = std::move(target->path);
    request.rawPath = std::move(target->rawPath);
    request.query = std::move(target->query);
    // The parser keeps its framing state apart from the fields, so they can
    // move out before the body is read.
    request.headers = std::move(static_cast<Fields&>(message));
    if (target->authority) request.headers.set(Field::host, *target->authority);

    Response response;
    const Route* route = nullptr;
    if (auto refusal = guardRequest(request, context_.port)) {
      response = std::move(*refusal);
    } else {
      auto match = context_.routes.match(request);
      if (auto* redirect = std::get_if<Response>(&match)) {
        response = std::move(*redirect);
      } else {
        route = std::get<const Route*>(match);
      }
    }

    if (route != nullptr) {
      if (!readBody(parser, request, route->bodyLimit)) return false;
      try {
        response = route->handler(request);
      } catch (const std::exception& e) {
        logLine("http: panic serving " + peer() + ": " + e.what());
        return false;
      } catch (...) {
        logLine("http: panic serving " + peer() + ": unknown failure");
        return false;
      }
    }
    const bool keepAlive = parser.keep_alive() && parser.is_done() && !request.bodyError;
    if (request.method == Verb::head) response.omitBody = true;
    return send(response, request.version, keepAlive) && keepAlive;
  }

  // The request line the parser stopped at, from the bytes still buffered.
  std::string_view pendingRequestLine() const {
    const auto data = buffer_.cdata();
    const std::string_view bytes(static_cast<const char*>(data.data()), data.size());
    return bytes.substr(0, bytes.find("\r\n"));
  }

  // Reads at most `limit` body bytes into the request. False when the
  // connection broke before the reply could be sent.
  bool readBody(bhttp::request_parser<bhttp::buffer_body>& parser, Request& request,
                std::size_t limit) {
    if (parser.is_done() || limit == 0) return true;
    error_code ec;
    const auto expect = request.headers.find(Field::expect);
    if (request.version >= 11 && expect != request.headers.end() &&
        equalsIgnoringAsciiCase(expect->value(), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::write(socket_, asio::buffer(kContinue), ec);
      if (ec) return false;
    }
    std::array<char, kBodyChunk> chunk;
    while (!parser.is_done() && request.body.size() < limit) {
      const std::size_t want = std::min(chunk.size(), limit - request.body.size());
      auto& body = parser.get().body();
      body.data = chunk.data();
      body.size = want;
      bhttp::read(socket_, buffer_, parser, ec);
      if (ec == bhttp::error::need_buffer) ec = {};
      request.body.append(chunk.data(), want - body.size);
      if (ec) {
        request.bodyError = true;
        break;
      }
    }
    return true;
  }

  // Writes the response: the head and as much of the body as fits the
  // stage go out in one gather write.
  bool send(const Response& response, unsigned version, bool keepAlive) {
    appendHead(head_, response, version, keepAlive);
    std::vector<asio::const_buffer> buffers;
    buffers.emplace_back(asio::buffer(head_));
    std::size_t staged = 0;
    error_code ec;
    const auto flush = [&] {
      asio::write(socket_, buffers, ec);
      buffers.clear();
      staged = 0;
      return !ec;
    };
    if (!response.omitBody && bodyAllowed(response.status)) {
      for (const BodyPart& part : response.body) {
        if (const auto* bytes = std::get_if<std::string>(&part)) {
          if (!bytes->empty()) buffers.emplace_back(asio::buffer(*bytes));
          continue;
        }
        const auto& slice = std::get<FileSlice>(part);
        if (!stage_) stage_ = std::make_unique<char[]>(kStageSize);
        std::uint64_t offset = slice.offset;
        std::uint64_t left = slice.length;
        while (left > 0) {
          if (staged == kStageSize && !flush()) return false;
          const auto want = static_cast<std::size_t>(
              std::min<std::uint64_t>(left, kStageSize - staged));
          auto read = slice.file->readAt(offset, std::span<char>(stage_.get() + staged, want));
          // The length is already promised: a file that shrank or failed
          // can only end the connection.
          if (!read || *read == 0) return false;
          buffers.emplace_back(asio::buffer(stage_.get() + staged, *read));
          staged += *read;
          offset += *read;
          left -= *read;
        }
      }
    }
    return flush();
  }

  std::string peer() const { return peerOf(socket_); }

  Stream socket_;
  const ConnectionContext& context_;
  boost::beast::flat_buffer buffer_;
  std::string head_;
  std::unique_ptr<char[]> stage_;
};

}  // namespace

void serveConnection(tcp::socket socket, const ConnectionContext& context) {
  Connection<tcp::socket>(std::move(socket), context).serve();
}

std::string serveBytes(std::string_view input, const ConnectionContext& context) {
  asio::io_context io;
  boost::beast::test::stream server(io, input);
  boost::beast::test::stream client(io);
  server.connect(client);
  // The client has sent everything: reads past `input` see end of stream.
  server.close_remote();
  Connection<boost::beast::test::stream>(std::move(server), context).serve();
  return std::string(client.str());
}

}  // namespace zentavo::http
