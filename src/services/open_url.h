// The map-page opener: opens a Google Maps place page in the user's default
// browser, and nothing else.
//
// The page POSTs {"url": "..."}. The handler:
// - refuses any method but "POST" (byte for byte) with 405
//   {"error":"method not allowed"};
// - looks at no more than kOpenURLBodyLimit body bytes; a body that could
//   not be read is 400 {"error":"invalid body"};
// - decodes the bytes as an object (or null) whose member `url` (any ASCII
//   case) holds text; anything else is 400 {"error":"invalid json"};
// - requires the decoded URL to begin with kAllowedURLPrefix, byte for byte,
//   else 400 {"error":"url not allowed"};
// - answers 500 {"error":"cannot open browser"} for a URL holding U+0000,
//   which no platform can pass on intact, without calling the opener;
// - refuses, 400 {"error":"url not allowed"}, a URL that could leave the
//   place pages once a browser resolves it (see safePlaceURL), or that is
//   longer than kMaxOpenedURLLength once made safe: the Windows shell
//   crashes or hangs on long URLs, and no place page needs one;
// - hands the URL, made safe for a command line (see safePlaceURL), to the
//   opener: 500 {"error":"cannot open browser"} when it fails, else 200
//   {"ok":true}. Success means the system accepted the URL, not that a
//   browser has shown it.
// Error replies are the plain-text error form; their texts are fixed, and
// the opener's own error is neither sent nor logged.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/message.h"

namespace zentavo::services {

inline constexpr std::size_t kOpenURLBodyLimit = 16384;

// The longest URL handed to the opener, counted after safePlaceURL (whose
// output is ASCII, so bytes and characters agree). Browsers and the shell
// have taken URLs of this length for decades.
inline constexpr std::size_t kMaxOpenedURLLength = 2048;

inline constexpr std::string_view kAllowedURLPrefix = "https://www.google.com/maps/place/";

// Hands a URL to the system's browser. Called on the server's blocking pool,
// possibly by several requests at once.
using URLOpener = std::function<base::Status(std::string_view url)>;

// For a URL that begins with kAllowedURLPrefix: nothing when the part after
// the prefix, before any '?' or '#', holds a backslash or a "." or ".."
// segment, in any spelling (percent-encoded dots, slashes and backslashes
// included), since a browser would resolve such a path to somewhere other
// than a place page. Otherwise the URL with every byte that may not stand
// unencoded in a URL written as %XX (upper-case hex): control characters,
// space, '"', '<', '>', '`', '{', '}', '|', '^' and bytes from 0x80 up, so
// that no quote or space reaches a browser's command line. '%' itself stays,
// and a URL without such bytes comes back byte for byte.
std::optional<std::string> safePlaceURL(std::string_view url);

// The URL that the opener is given for `url`, as the handler decides it:
// `url` made safe (safePlaceURL), for a URL that begins with
// kAllowedURLPrefix, holds no U+0000 and is at most kMaxOpenedURLLength
// long once made safe; nothing for any other. The window's links take the
// same way to the browser (window/shell.h, setLinkOpener).
std::optional<std::string> openablePlaceURL(std::string_view url);

// The handler that the route table registers for "/api/open-url".
http::Handler openURLHandler(URLOpener opener);

// The platform's opener: the shell's "open" verb on Windows (openURLWindows),
// xdg-open elsewhere. Fails, without starting anything, on text holding
// U+0000.
base::Status openURLInBrowser(std::string_view url);

}  // namespace zentavo::services
