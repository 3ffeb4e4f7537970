// The route table: which handler answers a request, and the redirects that
// bring a path to its clean form first.
//
// Matching works on the request's escaped path:
// 1. The path is cleaned: "/" for an empty path, a leading "/" added,
//    repeated slashes collapsed, "." and ".." resolved without climbing above
//    the root; a trailing slash stays.
// 2. The clean path is matched segment by segment, each segment compared
//    after percent-decoding. An exact entry ("/api/settings") matches its
//    own path only; a subtree entry (pattern ending in "/") matches every
//    path below it; the most specific match wins.
// 3. If the match is not exact, the path lacks a trailing "/", and the path
//    plus "/" is exactly a subtree root, the answer is 301 to that root
//    (so "/assets" goes to "/assets/"), keeping the query.
// 4. Else if the clean path differs from the escaped path, 301 to the clean
//    path, keeping the query.
// 5. Else the entry's handler answers.
//
// The table is built once and read-only afterwards, so the server's threads
// share it without a lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "http/message.h"

namespace zentavo::http {

// Where a route's handler runs. Quick handlers run on the event loop;
// blocking ones (a name lookup, starting a browser) on the blocking pool,
// so that no connection waits for them but their own. Serial ones (the
// settings document) run one at a time, in the order their requests
// arrived, on a thread of their own: a later save can never be overtaken
// by an earlier one, and none waits behind a probe that is waiting out
// its time-out.
enum class Work { quick, blocking, serial };

struct Route {
  std::string pattern;  // "/api/settings" (exact) or "/assets/" (subtree)
  Handler handler;
  // The most body bytes the handler reads; the connection loop reads no
  // more than this. 0 for handlers that ignore the body.
  std::size_t bodyLimit = 0;
  Work work = Work::quick;
};

class RouteTable {
 public:
  // Entries in registration order; matching does not depend on it.
  explicit RouteTable(std::vector<Route> routes);

  // Either the route that answers the request, or a redirect to send.
  using Match = std::variant<const Route*, Response>;
  Match match(const Request& request) const;

  // For a request that no entry matches (possible only without "/").
  Response answer(const Request& request) const;

 private:
  std::vector<Route> routes_;
};

// The 301 reply of the route table: Location, and for GET and HEAD the
// HTML content type, for GET a one-line link to the target.
Response routeRedirect(const Request& request, std::string location);

// The prefix-stripping adapter: removes `prefix` from the decoded path and
// the raw path, and hands a copy of the request to `next`; 404 when the
// prefix is there only through percent-encoding.
Handler stripPrefix(std::string prefix, Handler next);

}  // namespace zentavo::http
