// The guard in front of the route table. The server listens on loopback,
// but any web page the user visits can still send it requests: a
// cross-site form can post to it, and a DNS-rebound host name can read
// from it. So:
// - the Host must name this listener: "127.0.0.1:<port>" or
//   "localhost:<port>", else 403 (a missing Host is allowed for HTTP/1.0
//   and answered 400 for HTTP/1.1, as HTTP requires);
// - a request with a method other than GET or HEAD is refused with 403
//   when its Origin is present and is not the listener's own origin
//   ("null" included), or when its Sec-Fetch-Site is present and is
//   neither "same-origin" nor "none".
// The page, loaded from the listener's own origin, always passes. No
// Access-Control-* header is ever sent.
#pragma once

#include <optional>

#include "http/message.h"

namespace zentavo::http {

// The refusal to send instead of routing the request, if any.
std::optional<Response> guardRequest(const Request& request, unsigned short port);

}  // namespace zentavo::http
