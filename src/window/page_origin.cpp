#include "window/page_origin.h"

#include "base/text.h"

namespace zentavo::window {

std::string_view originOf(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return {};
  const auto end = url.find_first_of("/?#", scheme + 3);
  const std::string_view origin = url.substr(0, end);
  return origin.size() > scheme + 3 ? origin : std::string_view();
}

bool sameOrigin(std::string_view a, std::string_view b) {
  const std::string_view x = originOf(a);
  const std::string_view y = originOf(b);
  return !x.empty() && base::equalsIgnoringAsciiCase(x, y);
}

bool grantsClipboardRead(std::string_view requesterURL, std::string_view pageURL) {
  return sameOrigin(requesterURL, pageURL);
}

bool actsOnHost(std::string_view senderURL, std::string_view pageURL) {
  return sameOrigin(senderURL, pageURL);
}

}  // namespace zentavo::window
