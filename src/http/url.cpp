#include "http/url.h"

#include <vector>

#include "base/text.h"

namespace zentavo::http {
namespace {

bool isUnescapedInPath(unsigned char byte) {
  const auto c = static_cast<char>(byte);
  if (base::isAsciiLower(c) || base::isAsciiUpper(c) || base::isAsciiDigit(c)) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
      return true;
    default:
      return false;
  }
}

// Characters that may stand unescaped in a sent path; a raw path with any
// other byte is not kept, and its standard escaping is used instead.
bool isValidInRawPath(unsigned char c) {
  if (isUnescapedInPath(c)) return true;
  switch (c) {
    case '!':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '[':
    case ']':
    case '%':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string cleanPath(std::string_view path) {
  if (path.empty()) return "/";
  std::vector<std::string_view> kept;
  for (base::PathSegments segments(path); !segments.done();) {
    const std::string_view segment = segments.next();
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(segment);
  }
  std::string clean;
  clean.reserve(path.size() + 1);
  for (const std::string_view segment : kept) {
    clean += '/';
    clean += segment;
  }
  if (clean.empty() || path.ends_with('/')) clean += '/';
  return clean;
}

std::string escapePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnescapedInPath(c)) {
      out += ch;
    } else {
      out += '%';
      base::appendHex(out, c);
    }
  }
  return out;
}

std::string escapedPath(std::string_view path, std::string_view rawPath) {
  if (!rawPath.empty()) {
    bool valid = true;
    for (const char c : rawPath) valid = valid && isValidInRawPath(static_cast<unsigned char>(c));
    if (valid) return std::string(rawPath);
  }
  return escapePath(path);
}

std::optional<Target> parseTarget(std::string_view target) {
  Target result;
  std::string_view rest = target;
  if (!rest.starts_with('/')) {
    // Absolute form, which proxies use and servers must accept.
    std::size_t schemeEnd = std::string_view::npos;
    if (rest.starts_with("http://")) schemeEnd = 7;
    if (rest.starts_with("https://")) schemeEnd = 8;
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(schemeEnd);
    const std::size_t authorityEnd = rest.find_first_of("/?");
    result.authority = std::string(rest.substr(0, authorityEnd));
    rest =
        authorityEnd == std::string_view::npos ? std::string_view("/") : rest.substr(authorityEnd);
    if (rest.starts_with('?')) {
      result.query = std::string(rest.substr(1));
      rest = "/";
    }
  }
  const std::size_t queryStart = rest.find('?');
  std::string_view escaped = rest.substr(0, queryStart);
  if (queryStart != std::string_view::npos) result.query = std::string(rest.substr(queryStart + 1));

  auto decoded = base::percentDecode(escaped);
  if (!decoded) return std::nullopt;
  result.path = std::move(*decoded);
  if (escapePath(result.path) != escaped) result.rawPath = std::string(escaped);
  return result;
}

}  // namespace zentavo::http
