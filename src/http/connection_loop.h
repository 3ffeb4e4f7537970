// The connection loop over any stream with Beast's asynchronous read and
// Asio's write, as one coroutine per connection on the event loop: the
// socket of serveConnection (connection.cpp), and the in-memory stream of
// the tests and the request fuzzer. The contract is that of
// serveConnection in connection.h.
//
// A template, so that the fuzzer drives the very loop the host runs; what
// differs between streams is in StreamTraits, specialised beside each use.
//
// Framing is decided here and nowhere else: Content-Length is the body's
// size (unless the handler set one) for every status that has a body, the
// Connection header follows keep-alive, and HEAD gets the headers alone.
//
// Replies are queued and written together: the replies to requests that a
// client pipelined, and already buffered, go out in one gather write with
// the reply after them. A file span larger than kInlineFileBytes is sent
// by the stream's own sendFile (sendfile(2) on Linux), so no connection
// holds a file buffer while it waits for its client.
//
// One timer per connection holds the deadline of the step in progress
// (ServerLimits): the first request's header from the start, the wait for a
// later request, its header from its first byte, its body, each write. When
// it passes, the stream is interrupted and the loop ends without a reply.
// No deadline runs while a handler works.
//
// A serial request (serial_turns.h) takes its age when its header has been
// read and its place in the queue of handlers only once its body is in.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <cstdint>
#include <deque>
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

// For each stream type:
// - static void prepare(Stream&) before the first read;
// - static void close(Stream&) after the last write;
// - static void interrupt(Stream&), which makes the read or write in
//   progress, and every later one, fail;
// - static std::string peer(const Stream&) for log lines;
// - static asio::awaitable<bool> sendFile(Stream&, const FileSlice&), which
//   writes the span and is false when the connection is to end.
template <class Stream>
struct StreamTraits;

namespace detail {

namespace asio = boost::asio;

// Completion as a tuple of the error and the result, so that no failure of
// a read or a write is thrown.
inline constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// Larger header sections are refused with 431; browsers send a few KiB.
inline constexpr std::uint32_t kHeaderLimit = 64 * 1024;
inline constexpr std::size_t kBodyChunk = 16 * 1024;
// The first read of a request, made before the header is parsed so that
// its time-out can start at the first byte.
inline constexpr std::size_t kFirstRead = 4 * 1024;
// File spans up to this size are read into the reply and sent in its
// gather write; larger ones go through the stream's sendFile.
inline constexpr std::size_t kInlineFileBytes = 64 * 1024;
// Queued replies are written once they hold this much, pipelined or not.
inline constexpr std::size_t kBatchBytes = 256 * 1024;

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
// its prepared fields, then Date, Content-Length and Connection where they
// are due.
void appendHead(std::string& out, const Response& response, unsigned version, bool keepAlive);

// Sends a file span by reading it in pieces and writing each: for streams
// that have no way to send a file of their own. The buffer lives only as
// long as the span is being sent.
template <class Stream>
asio::awaitable<bool> copySlice(Stream& stream, const FileSlice& slice) {
  constexpr std::size_t kPiece = 64 * 1024;
  const auto buffer = std::make_unique<char[]>(kPiece);
  std::uint64_t offset = slice.offset;
  std::uint64_t left = slice.length;
  while (left > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
    auto read = slice.file->readAt(offset, std::span<char>(buffer.get(), want));
    if (!read || *read == 0) co_return false;
    auto [ec, written] =
        co_await asio::async_write(stream, asio::buffer(buffer.get(), *read), kAwait);
    if (ec) co_return false;
    offset += *read;
    left -= *read;
  }
  co_return true;
}

}  // namespace detail

template <class Stream>
class ConnectionLoop {
 public:
  // Serves `stream` until the peer closes it or an error ends the
  // connection; the coroutine owns the loop and its stream.
  static boost::asio::awaitable<void> serve(Stream stream, const ConnectionContext& context,
                                            std::optional<ConnectionTable::Id> slot) {
    ConnectionLoop loop(std::move(stream), context, slot);
    StreamTraits<Stream>::prepare(loop.stream_);
    while (co_await loop.serveOne()) {
    }
    co_await loop.flush();
    StreamTraits<Stream>::close(loop.stream_);
  }

 private:
  using Parser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;
  using ErrorCode = boost::system::error_code;
  template <class T>
  using Awaitable = boost::asio::awaitable<T>;

  ConnectionLoop(Stream stream, const ConnectionContext& context,
                 std::optional<ConnectionTable::Id> slot)
      : stream_(std::move(stream)),
        context_(context),
        slot_(context.table ? slot : std::nullopt),
        timer_(stream_.get_executor()),
        stall_(stream_.get_executor()),
        watch_(std::make_shared<Watch>(&stream_)) {
    if (slot_) context_.table->attach(*slot_, [watch = watch_] { watch->interrupt(); });
  }

  ~ConnectionLoop() {
    watch_->stream = nullptr;
    if (slot_) context_.table->remove(*slot_);
  }

  ConnectionLoop(const ConnectionLoop&) = delete;
  ConnectionLoop& operator=(const ConnectionLoop&) = delete;

  // What the timer's handler and the table reach the stream through: both
  // may act after this loop has ended, and then find no stream.
  struct Watch {
    explicit Watch(Stream* s) : stream(s) {}
    Stream* stream;
    std::uint64_t armed = 0;  // which deadline is the current one
    bool interrupted = false;

    void interrupt() {
      if (!stream) return;
      interrupted = true;
      StreamTraits<Stream>::interrupt(*stream);
    }
  };

  void expireAfter(std::chrono::milliseconds limit) {
    const std::uint64_t armed = ++watch_->armed;
    timer_.expires_after(limit);
    timer_.async_wait([watch = watch_, armed](const ErrorCode& ec) {
      if (!ec && watch->armed == armed) watch->interrupt();
    });
  }

  void noDeadline() {
    ++watch_->armed;
    timer_.cancel();
  }

  void enter(Phase phase) {
    if (slot_) context_.table->enter(*slot_, phase);
  }

  // A reply that ends the connection, in the HTTP version to send it in.
  struct Refusal {
    Response reply;
    unsigned version = 11;
  };
  // The request whose header has arrived, or why there is none: a refusal
  // to send, or nothing when the peer has gone.
  using ReadResult = std::expected<Request, std::optional<Refusal>>;

  // One piece of the queued output: bytes that a queued reply owns, or a
  // file span for sendFile.
  struct Piece {
    std::string_view bytes;
    const FileSlice* file = nullptr;
  };

  // Answers one request; false when the connection is to close.
  Awaitable<bool> serveOne() {
    Parser parser;
    parser.header_limit(detail::kHeaderLimit);
    parser.body_limit(boost::none);
    ReadResult request = co_await readRequest(parser);
    enter(Phase::busy);
    if (!request) {
      if (request.error())
        queue(std::move(request.error()->reply), request.error()->version, false, false);
      co_return false;
    }
    auto routed = route(*request);
    if (const auto* found = std::get_if<const Route*>(&routed)) {
      const bool serial = (*found)->work == Work::serial;
      // A serial request's age is its header's; its hold on the drain
      // lasts until it is answered.
      const SerialTurns::Age age = serial ? context_.serialTurns.arrive() : 0;
      const auto hold = serial ? std::make_shared<DrainHold>(context_.serialGate) : nullptr;
      if (!co_await readBody(parser, *request, (*found)->bodyLimit, hold)) co_return false;
      noDeadline();
      enter(Phase::busy);
      std::optional<SerialTurns::Turn> turn;
      if (serial) {
        holdOn(*hold);
        turn.emplace(context_.serialTurns.take(age));
        co_await turn->wait();
        request->overtaken = turn->overtaken();
      }
      auto answer = co_await callHandler(**found, *request);
      if (!answer) co_return false;
      if (turn && changedState(*request, *answer)) turn->changed();
      routed = std::move(*answer);
    }
    const bool keepAlive = parser.keep_alive() && parser.is_done() && !request->bodyError;
    const bool head = request->method == Verb::head;
    if (!queue(std::get<Response>(std::move(routed)), request->version, keepAlive, head)) {
      co_return false;
    }
    if (!keepAlive) co_return false;
    if (moreRequestsBuffered() && queuedBytes_ < detail::kBatchBytes) co_return true;
    co_return co_await flush();
  }

  // Whether answering `request` with `answer` changed the state behind its
  // route: a successful answer to any method but GET and HEAD.
  static bool changedState(const Request& request, const Response& answer) {
    const auto code = static_cast<unsigned>(answer.status);
    const bool safe = request.method == Verb::get || request.method == Verb::head;
    return !safe && code >= 200 && code < 300;
  }

  // A serial request's hold on the drain (work_gate.h), from its header to
  // its answer; while its body brings nothing for ServerLimits::bodyStall,
  // the hold is given up, and its next bytes take it again. So a stalled or
  // trickling client keeps the host's exit waiting no longer than that.
  struct DrainHold {
    explicit DrainHold(WorkGate& g) : gate(g), pass(std::in_place, g) {}
    WorkGate& gate;
    std::optional<WorkGate::Pass> pass;
    std::uint64_t armed = 0;  // which stall timer is the current one
  };

  // Gives the hold up unless the read about to start brings bytes in time.
  void releaseOnStall(const std::shared_ptr<DrainHold>& hold) {
    const std::uint64_t armed = ++hold->armed;
    stall_.expires_after(context_.limits.bodyStall);
    stall_.async_wait([hold, armed](const ErrorCode& ec) {
      if (!ec && hold->armed == armed) hold->pass.reset();
    });
  }

  // Holds the drain again, if a stall had given it up.
  void holdOn(DrainHold& hold) {
    ++hold.armed;
    stall_.cancel();
    if (!hold.pass) hold.pass.emplace(hold.gate);
  }

  // Reads the header section and makes the request record of it, with the
  // target parsed and the fields moved out of the parser.
  Awaitable<ReadResult> readRequest(Parser& parser) {
    namespace bhttp = boost::beast::http;
    const ServerLimits& limits = context_.limits;
    const bool first = requests_++ == 0;
    if (first) expireAfter(limits.header);
    if (bufferedBytes().empty()) {
      if (!first) expireAfter(limits.idle);
      enter(Phase::waiting);
      if (!co_await readFirstBytes()) co_return std::unexpected(std::nullopt);
    }
    if (!first) expireAfter(limits.header);
    enter(Phase::reading);
    auto [ec, read] = co_await bhttp::async_read_header(stream_, buffer_, parser, detail::kAwait);
    if (ec) co_return std::unexpected(refusalFor(ec));
    co_return makeRequest(parser);
  }

  // False when the peer closed, or went, before sending anything.
  Awaitable<bool> readFirstBytes() {
    auto [ec, read] =
        co_await stream_.async_read_some(buffer_.prepare(detail::kFirstRead), detail::kAwait);
    buffer_.commit(read);
    co_return !ec && read > 0;
  }

  ReadResult makeRequest(Parser& parser) const {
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
  // logged and closes this connection only. A blocking or serial handler
  // runs on the context's executor for it while this coroutine waits, so
  // the event loop serves the other connections meanwhile.
  Awaitable<std::optional<Response>> callHandler(const Route& found, const Request& request) {
    if (found.work == Work::quick) co_return callInline(found, request);
    const auto run = [&found, &request]() -> Awaitable<Response> {
      co_return found.handler(request);
    };
    const auto& executor = found.work == Work::serial ? context_.serialWork : context_.blockingWork;
    auto [failure, response] = co_await boost::asio::co_spawn(executor, run, detail::kAwait);
    if (failure) {
      logPanic(failure);
      co_return std::nullopt;
    }
    co_return std::move(response);
  }

  std::optional<Response> callInline(const Route& found, const Request& request) const {
    try {
      return found.handler(request);
    } catch (...) {
      logPanic(std::current_exception());
    }
    return std::nullopt;
  }

  void logPanic(const std::exception_ptr& failure) const {
    std::string what = "unknown failure";
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    os::logLine("http: panic serving " + StreamTraits<Stream>::peer(stream_) + ": " + what);
  }

  // The request line the parser stopped at, from the bytes still buffered.
  std::string_view pendingRequestLine() const {
    return bufferedBytes().substr(0, bufferedBytes().find("\r\n"));
  }

  std::string_view bufferedBytes() const {
    const auto data = buffer_.cdata();
    return std::string_view(static_cast<const char*>(data.data()), data.size());
  }

  // Whether the client has already sent another whole header section, so
  // that its reply can join this one's write.
  bool moreRequestsBuffered() const {
    return bufferedBytes().find("\r\n\r\n") != std::string_view::npos;
  }

  // Reads at most `limit` body bytes into the request, answering
  // "Expect: 100-continue" first, and keeps `hold` (if any) only while the
  // bytes come. False when the connection broke before the reply could be
  // sent.
  Awaitable<bool> readBody(Parser& parser, Request& request, std::size_t limit,
                           const std::shared_ptr<DrainHold>& hold) {
    namespace bhttp = boost::beast::http;
    if (parser.is_done() || limit == 0) co_return true;
    // Replies queued for earlier requests go first: the client may wait
    // for them before it sends this body.
    if (!co_await flush()) co_return false;
    const auto expect = request.headers.find(Field::expect);
    if (request.version >= 11 && expect != request.headers.end() &&
        base::equalsIgnoringAsciiCase(expect->value(), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      auto [ec, written] = co_await boost::asio::async_write(
          stream_, boost::asio::buffer(kContinue), detail::kAwait);
      if (ec) co_return false;
    }
    expireAfter(context_.limits.body);
    enter(Phase::reading);
    std::array<char, detail::kBodyChunk> chunk;
    while (!parser.is_done() && request.body.size() < limit) {
      const std::size_t want = std::min(chunk.size(), limit - request.body.size());
      auto& body = parser.get().body();
      body.data = chunk.data();
      body.size = want;
      if (hold) releaseOnStall(hold);
      // Some bytes at a time, so that the hold sees each of them come.
      auto [ec, read] = co_await bhttp::async_read_some(stream_, buffer_, parser, detail::kAwait);
      if (hold) holdOn(*hold);
      if (ec == bhttp::error::need_buffer) ec = {};
      request.body.append(chunk.data(), want - body.size);
      // A body cut off by its deadline is no request to answer.
      if (watch_->interrupted) co_return false;
      if (ec) {
        request.bodyError = true;
        break;
      }
    }
    co_return true;
  }

  // Queues the response for the next flush: its head, and its body unless
  // it is a HEAD reply or its status has none. False when a file span to
  // be sent inline could not be read.
  bool queue(Response response, unsigned version, bool keepAlive, bool omitBody) {
    const std::size_t firstPiece = pieces_.size();
    const std::size_t queuedBefore = queuedBytes_;
    detail::appendHead(owned_.emplace_back(), response, version, keepAlive);
    addBytes(owned_.back());
    if (omitBody || !detail::bodyAllowed(response.status)) return true;
    const Response& held = held_.emplace_back(std::move(response));
    for (const BodyPart& part : held.body) {
      if (!addPart(part)) {
        // Nothing of a reply that cannot be completed goes out.
        pieces_.resize(firstPiece);
        queuedBytes_ = queuedBefore;
        return false;
      }
    }
    return true;
  }

  bool addPart(const BodyPart& part) {
    if (const auto* bytes = std::get_if<std::string>(&part)) {
      addBytes(*bytes);
    } else if (const auto* shared = std::get_if<SharedSpan>(&part)) {
      addBytes(shared->view());
    } else if (const auto& slice = std::get<FileSlice>(part);
               slice.length > detail::kInlineFileBytes) {
      pieces_.push_back(Piece{{}, &slice});
    } else {
      if (!readFileSlice(slice, owned_.emplace_back())) return false;
      addBytes(owned_.back());
    }
    return true;
  }

  void addBytes(std::string_view bytes) {
    if (bytes.empty()) return;
    pieces_.push_back(Piece{bytes});
    queuedBytes_ += bytes.size();
  }

  // Writes everything queued: runs of bytes in one gather write each, file
  // spans through the stream's sendFile. False when the connection broke.
  Awaitable<bool> flush() {
    if (pieces_.empty()) co_return !watch_->interrupted;
    expireAfter(context_.limits.send);
    enter(Phase::busy);
    bool sent = true;
    buffers_.clear();
    for (const Piece& piece : pieces_) {
      if (!piece.file) {
        buffers_.emplace_back(boost::asio::buffer(piece.bytes));
        continue;
      }
      sent =
          co_await writeBuffers() && co_await StreamTraits<Stream>::sendFile(stream_, *piece.file);
      if (!sent) break;
    }
    if (sent) sent = co_await writeBuffers();
    pieces_.clear();
    owned_.clear();
    held_.clear();
    queuedBytes_ = 0;
    co_return sent;
  }

  Awaitable<bool> writeBuffers() {
    if (buffers_.empty()) co_return true;
    auto [ec, written] = co_await boost::asio::async_write(stream_, buffers_, detail::kAwait);
    buffers_.clear();
    co_return !ec;
  }

  Stream stream_;
  const ConnectionContext& context_;
  std::optional<ConnectionTable::Id> slot_;
  boost::asio::steady_timer timer_;
  boost::asio::steady_timer stall_;  // a serial body's stall (DrainHold)
  std::shared_ptr<Watch> watch_;
  std::uint64_t requests_ = 0;
  boost::beast::flat_buffer buffer_;
  // What the queued pieces point into. Deques, so that adding to them never
  // moves what a piece already points at.
  std::deque<std::string> owned_;
  std::deque<Response> held_;
  std::vector<Piece> pieces_;
  std::size_t queuedBytes_ = 0;
  std::vector<boost::asio::const_buffer> buffers_;
};

}  // namespace zentavo::http
