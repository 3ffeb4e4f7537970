// WebView2 runtime version strings ("99.0.1150.38", "120.0.2210.91 beta"):
// parsing and the minimum the host accepts, kept apart from the Win32 code
// so that both builds test them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zentavo::window {

// The oldest runtime build the host drives: the build number is the third
// component of the version (Runtime 99.0.1150.38 has build 1150).
inline constexpr std::uint32_t kMinimumRuntimeBuild = 1150;

struct RuntimeVersion {
  // major, minor, build, patch; components missing from the text are 0.
  std::array<std::uint32_t, 4> parts{};

  std::uint32_t build() const { return parts[2]; }
  friend auto operator<=>(const RuntimeVersion&, const RuntimeVersion&) = default;
};

// Parses one to four dot-separated decimal numbers. The text ends at the
// first space, which separates a channel name ("beta"). Anything else that
// is not a digit or a dot, an empty component, or a component beyond 32
// bits makes the text unreadable (nullopt).
std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text);

// A registry "pv" value names an installed runtime only when it reads as a
// version above 0.0.0.0; empty and all-zero values mark an uninstalled one.
bool namesInstalledRuntime(std::string_view pv);

bool isRecentEnough(const RuntimeVersion& version);

}  // namespace zentavo::window
