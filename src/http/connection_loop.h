// The connection loop over any stream with Beast's synchronous read and
// write: the socket of serveConnection (connection.cpp), and the in-memory
// stream of the tests and the request fuzzer. The contract is that of
// serveConnection in connection.h.
//
// A template, so that the fuzzer drives the very loop the host runs; what
// differs between streams is in StreamTraits, specialised beside each use.
//
// Framing is decided here and nowhere else: Content-Length is the body's
// size (unless the handler set one) for every status that has a body, the
// Connection header follows keep-alive, and HEAD gets the headers alone.
#pragma once

#include <algorithm>
#include <array>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/text.h"
#include "http/connection.h"
#include "http/date.h"
#include "http/guard.h"
#include "http/reply.h"
#include "http/url.h"
#include "os/log.h"

namespace zentavo::http {

// For each stream type: static void prepare(Stream&) before the first
// read, static void close(Stream&) after the last write, and
// static std::string peer(const Stream&) for log lines.
template <class Stream>
struct StreamTraits;

namespace detail {

// Larger header sections are refused with 431; browsers send a few KiB.
inline constexpr std::uint32_t kHeaderLimit = 64 * 1024;
// File bytes are read into this much memory at a time, per connection.
inline constexpr std::size_t kStageSize = 64 * 1024;
inline constexpr std::size_t kBodyChunk = 16 * 1024;

inline bool bodyAllowed(Status status) {
  const auto code = static_cast<unsigned>(status);
  return code >= 200 && status != Status::no_content && status != Status::not_modified;
}

// Whether a request line the parser refused for its version names a
// well-formed one other than 1.x ("GET / HTTP/2.0"), which gets 505. Any
// other refusal is a malformed line, most often a space inside the target
// ("GET /a b HTTP/1.1", whose version would be "b HTTP/1.1"), which gets 400.
bool namesAnotherVersion(std::string_view requestLine);

// The status line and header section of `response` as sent: its fields,
// then Date, Content-Length and Connection where they are due.
void appendHead(std::string& out, const Response& response, unsigned version, bool keepAlive);

}  // namespace detail

template <class Stream>
class ConnectionLoop {
 public:
  ConnectionLoop(Stream stream, const ConnectionContext& context)
      : stream_(std::move(stream)), context_(context) {}

  void serve() {
    StreamTraits<Stream>::prepare(stream_);
    while (serveOne()) {
    }
    StreamTraits<Stream>::close(stream_);
  }

 private:
  using Parser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;
  using ErrorCode = boost::system::error_code;

  // A reply that ends the connection, in the HTTP version to send it in.
  struct Refusal {
    Response reply;
    unsigned version = 11;
  };
  // The request whose header has arrived, or why there is none: a refusal
  // to send, or nothing when the peer has gone.
  using ReadResult = std::expected<Request, std::optional<Refusal>>;

  // Answers one request; false when the connection is to close.
  bool serveOne() {
    Parser parser;
    parser.header_limit(detail::kHeaderLimit);
    parser.body_limit(boost::none);
    ReadResult request = readRequest(parser);
    if (!request) {
      if (request.error()) send(request.error()->reply, request.error()->version, false, false);
      return false;
    }
    auto routed = route(*request);
    if (const auto* found = std::get_if<const Route*>(&routed)) {
      if (!readBody(parser, *request, (*found)->bodyLimit)) return false;
      auto answer = callHandler(**found, *request);
      if (!answer) return false;
      routed = std::move(*answer);
    }
    const bool keepAlive = parser.keep_alive() && parser.is_done() && !request->bodyError;
    const bool head = request->method == Verb::head;
    return send(std::get<Response>(routed), request->version, keepAlive, head) && keepAlive;
  }

  // Reads the header section and makes the request record of it, with the
  // target parsed and the fields moved out of the parser.
  ReadResult readRequest(Parser& parser) {
    namespace bhttp = boost::beast::http;
    ErrorCode ec;
    bhttp::read_header(stream_, buffer_, parser, ec);
    if (ec) return std::unexpected(refusalFor(ec));
    auto& message = parser.get();
    // With a coding other than chunked last, the body's length is unknown:
    // reading on would take the rest of it for the next request.
    if (message.find(Field::transfer_encoding) != message.end() && !parser.chunked()) {
      return std::unexpected(Refusal{badRequest()});
    }
    Request request;
    request.method = message.method();
    request.methodText = std::string(message.method_string());
    request.version = message.version();
    request.target = std::string(message.target());
    if (request.version / 10 != 1) return std::unexpected(Refusal{versionNotSupported()});
    auto target = parseTarget(request.target);
    if (!target) return std::unexpected(Refusal{badRequest(), request.version});
    request.path = std::move(target->path);
    request.rawPath = std::move(target->rawPath);
    request.query = std::move(target->query);
    // The parser keeps its framing state apart from the fields, so they can
    // move out before the body is read.
    request.headers = std::move(static_cast<Fields&>(message));
    if (target->authority) request.headers.set(Field::host, *target->authority);
    return request;
  }

  // The reply to a header section the parser refused; nothing for a peer
  // that closed or broke off.
  std::optional<Refusal> refusalFor(const ErrorCode& ec) const {
    namespace bhttp = boost::beast::http;
    if (ec == bhttp::error::bad_version && detail::namesAnotherVersion(pendingRequestLine())) {
      return Refusal{versionNotSupported()};
    }
    if (ec == bhttp::error::header_limit) {
      return Refusal{errorReply(Status::request_header_fields_too_large,
                                "431 Request Header Fields Too Large")};
    }
    if (ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
        ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message) {
      return Refusal{badRequest()};
    }
    return std::nullopt;
  }

  static Response versionNotSupported() {
    return errorReply(Status::http_version_not_supported, "505 HTTP Version Not Supported");
  }

  // The route whose handler answers, or the reply that answers instead: the
  // guard's refusal, or the table's redirect.
  std::variant<const Route*, Response> route(const Request& request) const {
    if (auto refusal = guardRequest(request, context_.port)) return std::move(*refusal);
    auto match = context_.routes.match(request);
    if (auto* redirect = std::get_if<Response>(&match)) return std::move(*redirect);
    return std::get<const Route*>(match);
  }

  // The handler's response; nothing when a failure escaped it, which is
  // logged and closes this connection only.
  std::optional<Response> callHandler(const Route& found, const Request& request) const {
    try {
      return found.handler(request);
    } catch (const std::exception& e) {
      os::logLine("http: panic serving " + StreamTraits<Stream>::peer(stream_) + ": " + e.what());
    } catch (...) {
      os::logLine("http: panic serving " + StreamTraits<Stream>::peer(stream_) +
                  ": unknown failure");
    }
    return std::nullopt;
  }

  // The request line the parser stopped at, from the bytes still buffered.
  std::string_view pendingRequestLine() const {
    const auto data = buffer_.cdata();
    const std::string_view bytes(static_cast<const char*>(data.data()), data.size());
    return bytes.substr(0, bytes.find("\r\n"));
  }

  // Reads at most `limit` body bytes into the request, answering
  // "Expect: 100-continue" first. False when the connection broke before
  // the reply could be sent.
  bool readBody(Parser& parser, Request& request, std::size_t limit) {
    namespace bhttp = boost::beast::http;
    if (parser.is_done() || limit == 0) return true;
    ErrorCode ec;
    const auto expect = request.headers.find(Field::expect);
    if (request.version >= 11 && expect != request.headers.end() &&
        base::equalsIgnoringAsciiCase(expect->value(), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      boost::asio::write(stream_, boost::asio::buffer(kContinue), ec);
      if (ec) return false;
    }
    std::array<char, detail::kBodyChunk> chunk;
    while (!parser.is_done() && request.body.size() < limit) {
      const std::size_t want = std::min(chunk.size(), limit - request.body.size());
      auto& body = parser.get().body();
      body.data = chunk.data();
      body.size = want;
      bhttp::read(stream_, buffer_, parser, ec);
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
  bool send(const Response& response, unsigned version, bool keepAlive, bool omitBody) {
    detail::appendHead(head_, response, version, keepAlive);
    buffers_.clear();
    buffers_.emplace_back(boost::asio::buffer(head_));
    staged_ = 0;
    if (!omitBody && detail::bodyAllowed(response.status)) {
      for (const BodyPart& part : response.body) {
        if (const auto* bytes = std::get_if<std::string>(&part)) {
          if (!bytes->empty()) buffers_.emplace_back(boost::asio::buffer(*bytes));
        } else if (!stageSlice(std::get<FileSlice>(part))) {
          return false;
        }
      }
    }
    return flush();
  }

  // Reads a file's span into the stage, writing out whenever it is full.
  bool stageSlice(const FileSlice& slice) {
    if (!stage_) stage_ = std::make_unique<char[]>(detail::kStageSize);
    std::uint64_t offset = slice.offset;
    std::uint64_t left = slice.length;
    while (left > 0) {
      if (staged_ == detail::kStageSize && !flush()) return false;
      const auto want =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, detail::kStageSize - staged_));
      auto read = slice.file->readAt(offset, std::span<char>(stage_.get() + staged_, want));
      // The length is already promised: a file that shrank or failed can
      // only end the connection.
      if (!read || *read == 0) return false;
      buffers_.emplace_back(boost::asio::buffer(stage_.get() + staged_, *read));
      staged_ += *read;
      offset += *read;
      left -= *read;
    }
    return true;
  }

  bool flush() {
    ErrorCode ec;
    boost::asio::write(stream_, buffers_, ec);
    buffers_.clear();
    staged_ = 0;
    return !ec;
  }

  Stream stream_;
  const ConnectionContext& context_;
  boost::beast::flat_buffer buffer_;
  std::string head_;
  std::vector<boost::asio::const_buffer> buffers_;
  std::unique_ptr<char[]> stage_;
  std::size_t staged_ = 0;
};

}  // namespace zentavo::http
