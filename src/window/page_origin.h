// The origin of a page's URL ("http://127.0.0.1:4242"), for granting the
// host's own page what a foreign page the web view might reach must not get.
#pragma once

#include <string_view>

namespace zentavo::window {

// "scheme://authority" of an absolute URL, without path, query or fragment;
// empty when `url` has no "scheme://".
std::string_view originOf(std::string_view url);

// Whether both URLs have the same, non-empty origin. Scheme and host
// compare without regard to ASCII case, as URL parsers normalise them.
bool sameOrigin(std::string_view a, std::string_view b);

// The shells' one clipboard policy: a request to read the clipboard is
// granted without asking when `requesterURL` is of the host's page's origin
// (`pageURL`). Any other is left to the engine's default (WebView2 asks the
// user, WebKitGTK refuses), so a page the web view was led to from another
// origin never reads what the user copied silently.
bool grantsClipboardRead(std::string_view requesterURL, std::string_view pageURL);

// The shells' one bridge policy: a web message may act on the host (keep the
// window on top, change what starts at sign-in) only when its sender, the
// document that posted it, is of the host's page's origin. A message from
// any other is only echoed.
bool actsOnHost(std::string_view senderURL, std::string_view pageURL);

}  // namespace zentavo::window
