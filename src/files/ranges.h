// Conditional and byte-range requests for static files, as HTTP/1.1
// defines them. The files have no entity tags, only a modification time:
// - If-Match holds only for "*"; If-None-Match fails only for "*";
// - an If-Range with an entity tag never holds, one with a date holds when
//   it is exactly the file's modification time;
// - the date conditions are skipped when the modification time is unknown.
//
// The parsing functions are pure, so that they can be tested and fuzzed on
// their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "http/message.h"
#include "os/file.h"

namespace zentavo::files {

// Seconds since the Unix epoch of an HTTP date in any of the three forms
// HTTP/1.1 accepts:
//   "Sun, 06 Nov 1994 08:49:37 GMT"   (IMF-fixdate, the one to send)
//   "Sunday, 06-Nov-94 08:49:37 GMT"  (RFC 850; years 70-99 are 19xx,
//                                      00-69 are 20xx)
//   "Sun Nov  6 08:49:37 1994"        (asctime)
// Nothing when the text is none of them or names no real date.
std::optional<std::int64_t> parseHttpDate(std::string_view text);

enum class Precondition {
  proceed,      // answer normally
  notModified,  // 304
  failed,       // 412
};

struct ConditionalOutcome {
  Precondition result = Precondition::proceed;
  // Whether a Range header may be honoured: the method is GET or HEAD and
  // If-Range, when present, holds.
  bool rangeAllowed = false;
};

// Evaluates If-Match, If-Unmodified-Since, If-None-Match, If-Modified-Since
// and If-Range in the order HTTP/1.1 gives, for a file modified at
// `modifiedSeconds` (0: unknown).
ConditionalOutcome evaluateConditions(http::Verb method, const http::Fields& headers,
                                      std::int64_t modifiedSeconds);

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct RangeRequest {
  enum class Kind {
    whole,          // no usable Range: send the whole file with 200
    partial,        // 206 with `ranges`, in the order asked
    unsatisfiable,  // 416: no range overlaps the file
    invalid,        // 416: the byte ranges are malformed
  };
  Kind kind = Kind::whole;
  std::vector<ByteRange> ranges;
};

// Reads a Range header's value for a file of `size` bytes. Units other
// than "bytes" are ignored, as is every range of an empty file, and so are
// ranges that together ask for more bytes than the file has (overlapping
// ranges could otherwise multiply the reply without bound).
RangeRequest parseRange(std::string_view value, std::uint64_t size);

// "bytes first-last/size" for a range of a file of `size` bytes.
std::string contentRange(const ByteRange& range, std::uint64_t size);

// Where a file's bytes come from: the open file, or the bytes themselves.
using FileContent = std::variant<std::shared_ptr<const os::File>, http::SharedBytes>;

// The body part that is `length` bytes of `content` from `offset`.
http::BodyPart contentSpan(const FileContent& content, std::uint64_t offset, std::uint64_t length);

// The reply with the file's bytes as `ranges` ask: 200 with the whole file,
// 206 with Content-Range for one range, 206 with a multipart/byteranges
// body (each part with Content-Type and Content-Range, a random boundary)
// for several, or 416 with Content-Range "bytes */size" and a plain-text
// error body. `response` brings the headers set so far (Last-Modified);
// Content-Type and Accept-Ranges are set here (the connection loop adds
// Content-Length). The file's bytes are spans of `content`, never copied.
http::Response fileContentReply(http::Response response, const RangeRequest& ranges,
                                const FileContent& content, std::uint64_t size,
                                std::string_view contentType);

}  // namespace zentavo::files
