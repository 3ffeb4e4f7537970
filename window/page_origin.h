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

}  // namespace zentavo::window
