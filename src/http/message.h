// The request and response records that pass between the connection loop and
// the handlers. Handlers are pure: they take a Request and return a
// Response, and never see a socket. The connection loop parses into a
// Request, and turns a Response into bytes on the wire.
//
// Header names, methods and statuses are Beast's typed enumerations
// (http::field, http::verb, http::status), so no handler spells a header
// name as a string.
#pragma once

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "os/file.h"

namespace zentavo::http {

using Field = boost::beast::http::field;
using Fields = boost::beast::http::fields;
using Status = boost::beast::http::status;
using Verb = boost::beast::http::verb;

// Header names that Beast's field table lacks.
namespace fieldname {
inline constexpr std::string_view secFetchSite = "Sec-Fetch-Site";
inline constexpr std::string_view xContentTypeOptions = "X-Content-Type-Options";
}  // namespace fieldname

struct Request {
  // Beast maps only the exact upper-case spelling to a verb, so "get" is
  // Verb::unknown and methods compare byte for byte, as the services need.
  Verb method = Verb::get;
  std::string methodText = "GET";
  unsigned version = 11;  // 10 or 11
  std::string target;     // the request-target as sent
  std::string path;       // percent-decoded path
  // The escaped path as sent, only when it differs from the standard
  // escaping of `path` (for example "/a%2Fb"); empty otherwise.
  std::string rawPath;
  std::string query;  // the raw query, without the '?'
  Fields headers;
  // At most the route's body limit; the rest of the body is never read.
  std::string body;
  bool bodyError = false;  // reading the body failed partway
  // Serial routes only: a newer request (by its header's arrival) has
  // already changed the state, so this one is to change nothing
  // (serial_turns.h).
  bool overtaken = false;

  bool hasQuery() const { return !query.empty(); }
};

// A span of an open file, sent without copying it into the response first.
struct FileSlice {
  std::shared_ptr<const os::File> file;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Bytes that many replies share, such as a cached file's contents.
using SharedBytes = std::shared_ptr<const std::string>;

// A span of shared bytes, sent without copying them into the response.
struct SharedSpan {
  SharedBytes bytes;
  std::size_t offset = 0;
  std::size_t length = 0;

  std::string_view view() const { return std::string_view(*bytes).substr(offset, length); }
};

using BodyPart = std::variant<std::string, FileSlice, SharedSpan>;

struct Response {
  Status status = Status::ok;
  Fields headers;
  // Header lines serialized once and shared by many replies (each
  // "Name: value\r\n", see serializeFields), sent after `headers`: for
  // replies that a cache gives again and again. May be null.
  SharedBytes preparedFields;
  // Framing is the connection loop's: it sends Content-Length (the body's
  // size, unless set here) for every status that has a body, and for HEAD
  // leaves the bytes out. So a handler answers HEAD as it would GET.
  std::vector<BodyPart> body;

  std::uint64_t bodySize() const;
};

// Reads a file's span into `out`; false when the file failed or is
// shorter than the span.
bool readFileSlice(const FileSlice& slice, std::string& out);

// "Name: value\r\n" for each field, in order, appended to `out`.
void serializeFields(const Fields& fields, std::string& out);

using Handler = std::function<Response(const Request&)>;

}  // namespace zentavo::http
