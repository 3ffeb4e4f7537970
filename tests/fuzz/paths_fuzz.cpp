// Path cleaning and route matching. Properties:
// - cleanPath() is clean (starts with "/", no "//", no "." or ".."
//   segment), idempotent, and keeps a trailing slash;
// - cleanFileName() is clean in the same way, without a trailing slash,
//   so a static name never climbs above its root;
// - parseTarget() and the escaping functions agree with each other;
// - following the route table's redirects reaches a handler within two
//   steps, and whatever the product table answers, nothing from beside the
//   served folders is ever sent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/text.h"
#include "app/product_routes.h"
#include "files/static_files.h"
#include "http/url.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using zentavo::fuzz::check;
using zentavo::base::percentDecode;
using namespace zentavo;
using namespace zentavo::http;
using namespace zentavo::files;
using namespace zentavo::app;

bool isClean(std::string_view path) {
  if (!path.starts_with('/')) return false;
  if (path.find("//") != std::string_view::npos) return false;
  if (path.find("/./") != std::string_view::npos) return false;
  if (path.find("/../") != std::string_view::npos) return false;
  return !path.ends_with("/.") && !path.ends_with("/..");
}

const RouteTable& productTable() {
  static const RouteTable table = [] {
    const auto& tree = zentavo::fuzz::Tree::get();
    Services handlers;
    const auto stub = [](const Request&) {
      Response response;
      response.body.emplace_back("service");
      return response;
    };
    handlers.settings = stub;
    handlers.checkOnline = stub;
    handlers.openURL = stub;
    return buildRouteTable(tree.web(), tree.assets(), handlers);
  }();
  return table;
}

std::string bodyText(const Response& response) {
  std::string out;
  for (const BodyPart& part : response.body) {
    if (const auto* bytes = std::get_if<std::string>(&part)) {
      out += *bytes;
    } else if (const auto* shared = std::get_if<http::SharedSpan>(&part)) {
      out += shared->view();
    } else {
      std::string chunk;
      if (http::readFileSlice(std::get<FileSlice>(part), chunk)) out += chunk;
    }
  }
  return out;
}

void checkCleaning(std::string_view path) {
  const std::string clean = cleanPath(path);
  check(isClean(clean), "cleanPath() is clean", path);
  check(cleanPath(clean) == clean, "cleanPath() is idempotent", path);
  if (path.ends_with('/')) check(clean.ends_with('/'), "cleanPath() keeps a trailing slash", path);

  const std::string fileName = cleanFileName(path.starts_with('/') ? std::string(path) : "/" + std::string(path));
  check(isClean(fileName), "cleanFileName() is clean", path);
  check(fileName == "/" || !fileName.ends_with('/'), "cleanFileName() drops the trailing slash", path);
  check(cleanFileName(fileName) == fileName, "cleanFileName() is idempotent", path);
  (void)checkFileName(fileName);
}

void checkEscaping(std::string_view bytes) {
  const auto decoded = base::percentDecode(escapePath(bytes));
  check(decoded && *decoded == bytes, "percentDecode(escapePath(p)) == p", bytes);
}

Request requestFor(std::string_view target, const Target& parsed, Verb method) {
  Request request;
  request.method = method;
  request.methodText = std::string(boost::beast::http::to_string(method));
  request.target = std::string(target);
  request.path = parsed.path;
  request.rawPath = parsed.rawPath;
  request.query = parsed.query;
  return request;
}

// What the HTTP parser lets through in a request-target: no controls, no
// space, no DEL.
bool isTargetText(std::string_view target) {
  for (const char c : target) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return !target.empty();
}

void checkRouting(std::string_view target) {
  if (!isTargetText(target)) return;
  auto parsed = parseTarget(target);
  if (!parsed) return;
  const auto back = base::percentDecode(escapedPath(parsed->path, parsed->rawPath));
  check(back && *back == parsed->path, "the escaped path decodes to the path", target);

  std::string current(target);
  Request request = requestFor(current, *parsed, Verb::get);
  for (int step = 0;; ++step) {
    auto match = productTable().match(request);
    if (auto* route = std::get_if<const Route*>(&match)) {
      const Response response = (*route)->handler(request);
      const std::string body = bodyText(response);
      check(body.find(zentavo::fuzz::kSecret) == std::string::npos,
            "nothing beside the served folders is sent", target);
      check(body.find("secret.txt") == std::string::npos,
            "no listing shows what lies beside the served folders", target);
      return;
    }
    const Response& redirect = std::get<Response>(match);
    check(step < 2, "redirects reach a handler within two steps", target);
    const auto location = redirect.headers.find(Field::location);
    check(location != redirect.headers.end(), "a redirect has a Location", target);
    current = std::string(location->value());
    const std::string body = bodyText(redirect);
    // The link in the body must not let the target's bytes out of its
    // attribute.
    if (!body.empty()) {
      const std::size_t open = body.find('"');
      const std::size_t close = body.find('"', open + 1);
      check(open != std::string::npos && close != std::string::npos, "the link is quoted", target);
      const std::string_view href(body.data() + open + 1, close - open - 1);
      check(href.find_first_of("<>\"") == std::string_view::npos &&
                body.find("\">Moved Permanently</a>") == close,
            "the redirect's link stays inside its attribute", target);
    }
    auto next = parseTarget(current);
    check(next.has_value(), "a Location parses as a target", target);
    request = requestFor(current, *next, Verb::get);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkCleaning(input);
  checkEscaping(input);
  checkRouting(input);
  return 0;
}
