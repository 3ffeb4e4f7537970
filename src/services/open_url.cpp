#include "services/open_url.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "json/decode.h"
#include "http/reply.h"

namespace zentavo::services {
namespace {

constexpr std::string_view kInvalidBody = R"({"error":"invalid body"})";
constexpr std::string_view kInvalidJson = R"({"error":"invalid json"})";
constexpr std::string_view kURLNotAllowed = R"({"error":"url not allowed"})";
constexpr std::string_view kCannotOpenBrowser = R"({"error":"cannot open browser"})";

// Browsers treat "\" as "/" in https URLs and resolve "." and ".."
// segments, "%2e" spellings included, before they send the request; a path
// that holds any of them can step out of /maps/place/ (to Google's open
// redirector, for one). Encoded slashes and backslashes are counted as the
// separators they decode to, since servers may decode before routing.
bool mayLeavePlacePages(std::string_view path) {
  // Browsers read a '%' not followed by two hex digits as itself.
  const std::string decoded = *base::percentDecode(path, base::MalformedEscape::keep);
  if (decoded.find('\\') != std::string::npos) return true;
  for (base::PathSegments segments(decoded); !segments.done();) {
    const std::string_view segment = segments.next();
    if (segment == "." || segment == "..") return true;
  }
  return false;
}

// The bytes that RFC 3986 never allows unencoded and that browsers encode
// themselves; left raw they would let a quote or a space split the
// browser's command line into extra arguments.
bool mustBeEncoded(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  return std::string_view("\"<>`{}|^").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string encodeUnsafeBytes(std::string_view url) {
  std::string encoded;
  encoded.reserve(url.size());
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (mustBeEncoded(c)) {
      encoded += '%';
      base::appendHex(encoded, c);
    } else {
      encoded += ch;
    }
  }
  return encoded;
}

}  // namespace

std::optional<std::string> safePlaceURL(std::string_view url) {
  if (!url.starts_with(kAllowedURLPrefix)) return std::nullopt;
  const std::string_view rest = url.substr(kAllowedURLPrefix.size());
  if (mayLeavePlacePages(rest.substr(0, rest.find_first_of("?#")))) return std::nullopt;
  return encodeUnsafeBytes(url);
}

std::optional<std::string> openablePlaceURL(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> safeURL = safePlaceURL(url);
  if (!safeURL || safeURL->size() > kMaxOpenedURLLength) return std::nullopt;
  return safeURL;
}

http::Handler openURLHandler(URLOpener opener) {
  return [opener = std::move(opener)](const http::Request& request) -> http::Response {
    if (request.methodText != "POST") return http::methodNotAllowed();
    if (request.bodyError) return http::errorReply(http::Status::bad_request, kInvalidBody);

    // The connection loop already stops reading at the limit; the handler
    // holds to it as well, so that it never depends on its caller for it.
    const std::string_view body =
        std::string_view(request.body).substr(0, std::min(request.body.size(), kOpenURLBodyLimit));
    const base::Result<std::string> url = json::decodeTextField(body, "url");
    if (!url) return http::errorReply(http::Status::bad_request, kInvalidJson);

    if (!url->starts_with(kAllowedURLPrefix)) {
      return http::errorReply(http::Status::bad_request, kURLNotAllowed);
    }
    // No opener can pass U+0000 on (Win32 and argv strings end there), and
    // encoding it instead would open a URL other than the one asked for.
    if (url->find('\0') != std::string::npos) {
      return http::errorReply(http::Status::internal_server_error, kCannotOpenBrowser);
    }
    const std::optional<std::string> safeURL = openablePlaceURL(*url);
    if (!safeURL) return http::errorReply(http::Status::bad_request, kURLNotAllowed);

    if (!opener || !opener(*safeURL)) {
      return http::errorReply(http::Status::internal_server_error, kCannotOpenBrowser);
    }
    return http::jsonReply(http::Status::ok, R"({"ok":true})");
  };
}

}  // namespace zentavo::services
