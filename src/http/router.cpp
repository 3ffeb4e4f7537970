#include "http/router.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "http/html.h"
#include "http/reply.h"
#include "http/url.h"

namespace zentavo::http {
namespace {

bool isSubtree(std::string_view pattern) { return pattern.ends_with('/'); }

bool segmentEquals(std::string_view escaped, std::string_view literal) {
  if (escaped.find('%') == std::string_view::npos) return escaped == literal;
  const auto decoded = base::percentDecode(escaped);
  return decoded && *decoded == literal;
}

enum class Fit { none, exact, below };

// How `pattern` fits the clean escaped path: not at all, exactly (the same
// path), or as a subtree that holds it. Runs for every entry of every
// request, so it walks both paths in place rather than splitting them.
Fit fit(std::string_view pattern, std::string_view path) {
  if (pattern == "/") return path == "/" ? Fit::exact : Fit::below;
  const bool subtree = isSubtree(pattern);
  // A subtree's own segments, without the empty one its trailing slash makes.
  base::PathSegments want(subtree ? pattern.substr(0, pattern.size() - 1) : pattern);
  base::PathSegments have(path);
  while (!want.done()) {
    if (have.done() || !segmentEquals(have.next(), want.next())) return Fit::none;
  }
  if (!subtree) return have.done() ? Fit::exact : Fit::none;
  if (have.done()) return Fit::none;  // "/assets" is not below "/assets/"
  const std::string_view last = have.next();
  return have.done() && last.empty() ? Fit::exact : Fit::below;
}

}  // namespace

Response routeRedirect(const Request& request, std::string location) {
  Response response;
  response.status = Status::moved_permanently;
  if (request.method == Verb::get || request.method == Verb::head) {
    response.headers.set(Field::content_type, kHtmlContentType);
  }
  // HEAD gets the body too, so that its Content-Length is the one GET
  // would have; the connection leaves the bytes out.
  if (request.method == Verb::get || request.method == Verb::head) {
    // The path is escaped, but the query is as sent, and the parser lets
    // '<', '>' and '"' through in it: they must not leave the attribute.
    const std::string href = htmlEscape(location);
    response.body.emplace_back("<a href=\"" + href + "\">Moved Permanently</a>.\n\n");
  }
  response.headers.set(Field::location, location);
  return response;
}

RouteTable::RouteTable(std::vector<Route> routes) : routes_(std::move(routes)) {
  std::erase_if(routes_, [](const Route& route) { return !route.handler; });
}

RouteTable::Match RouteTable::match(const Request& request) const {
  const std::string escaped = escapedPath(request.path, request.rawPath);
  const std::string clean = cleanPath(escaped);

  const Route* best = nullptr;
  Fit bestFit = Fit::none;
  for (const Route& route : routes_) {
    const Fit f = fit(route.pattern, clean);
    if (f == Fit::none) continue;
    // An exact fit beats a subtree; among subtrees the longest root wins.
    const bool better = best == nullptr || (f == Fit::exact && bestFit != Fit::exact) ||
                        (f == bestFit && route.pattern.size() > best->pattern.size());
    if (better) {
      best = &route;
      bestFit = f;
    }
  }

  if (bestFit != Fit::exact && !clean.ends_with('/')) {
    const std::string withSlash = clean + "/";
    for (const Route& route : routes_) {
      if (isSubtree(route.pattern) && fit(route.pattern, withSlash) == Fit::exact) {
        return routeRedirect(request, withQuery(withSlash, request));
      }
    }
  }
  if (clean != escaped) return routeRedirect(request, withQuery(clean, request));
  if (best == nullptr) return notFound();
  return best;
}

Response RouteTable::answer(const Request& request) const {
  Match m = match(request);
  if (auto* response = std::get_if<Response>(&m)) return std::move(*response);
  return std::get<const Route*>(m)->handler(request);
}

Handler stripPrefix(std::string prefix, Handler next) {
  return [prefix = std::move(prefix), next = std::move(next)](const Request& request) {
    const bool pathHas = request.path.starts_with(prefix);
    const bool rawHas = request.rawPath.empty() || request.rawPath.starts_with(prefix);
    if (!pathHas || !rawHas) return notFound();
    Request inner = request;
    inner.path.erase(0, prefix.size());
    if (!inner.rawPath.empty()) inner.rawPath.erase(0, prefix.size());
    return next(inner);
  };
}

}  // namespace zentavo::http
