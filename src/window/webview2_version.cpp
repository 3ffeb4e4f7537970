#include "window/webview2_version.h"

#include <limits>

#include "base/text.h"

namespace zentavo::window {

std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text) {
  if (const auto space = text.find(' '); space != std::string_view::npos) {
    text = text.substr(0, space);
  }
  if (text.empty()) return std::nullopt;
  RuntimeVersion version;
  std::size_t index = 0;
  std::uint64_t value = 0;
  bool digits = false;
  for (const char c : text) {
    if (c == '.') {
      if (!digits || index + 1 >= version.parts.size()) return std::nullopt;
      version.parts[index++] = static_cast<std::uint32_t>(value);
      value = 0;
      digits = false;
    } else if (base::isAsciiDigit(c)) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
      digits = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  version.parts[index] = static_cast<std::uint32_t>(value);
  return version;
}

bool namesInstalledRuntime(std::string_view pv) {
  const auto version = parseRuntimeVersion(pv);
  return version && *version > RuntimeVersion{};
}

bool isRecentEnough(const RuntimeVersion& version) {
  return version.build() >= kMinimumRuntimeBuild;
}

}  // namespace zentavo::window
