// The guard in front of the route table. The server listens on loopback,
// but any web page the user visits can still send it requests: a
// cross-site form can post to it, and a DNS-rebound host name can read
// from it. So:
// - the Host must name this listener: "127.0.0.1:<port>" or
//   "localhost:<port>", else 403 (a missing Host is allowed for HTTP/1.0
//   and answered 400 for HTTP/1.1, as HTTP requires);
// - a request from another site is refused with 403: one whose Origin is
//   present and is not the listener's own origin ("null" included), or
//   whose Sec-Fetch-Site is present and is neither "same-origin" nor
//   "none". That holds for every method on the services (paths under
//   "/api/"), and for methods other than GET and HEAD elsewhere. A page
//   cannot read a service's reply across origins anyway, but it could
//   still make the host probe or open on its behalf, again and again;
//   static files stay readable as the web's own images and scripts are.
// The page, loaded from the listener's own origin, always passes, and so
// does a client that is no browser and sends neither header (a script, a
// test). No Access-Control-* header is ever sent.
//
// Other accounts of the same computer are held off before this, when a
// connection is accepted, by who owns its other end (peer_user.h), not by
// a secret in the request: a per-run token handed only to the window would
// shut out the user's own browser, the tests and command-line tools, which
// must keep working; the kernel's word on the peer's owner costs one lookup
// per connection and asks nothing of the client.
#pragma once

#include <optional>

#include "http/message.h"

namespace zentavo::http {

// The refusal to send instead of routing the request, if any.
std::optional<Response> guardRequest(const Request& request, unsigned short port);

}  // namespace zentavo::http
