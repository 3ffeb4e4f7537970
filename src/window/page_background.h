// The colour the window shows until the page has drawn: the page's own
// background for the theme it will show, so that no start flashes white
// (nor a dark page light). Kept apart from the shells so that both builds
// test it, and a test holds these colours to the page's style sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zentavo::window {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class Theme { light, dark };

// The page's --bg in web/styles/app.css, per theme.
inline constexpr Rgb kLightPageBackground{0xf3, 0xf5, 0xf8};
inline constexpr Rgb kDarkPageBackground{0x0d, 0x11, 0x17};

constexpr Rgb pageBackground(Theme theme) {
  return theme == Theme::dark ? kDarkPageBackground : kLightPageBackground;
}

// The theme that a stored "theme" setting fixes: "light" or "dark"; nothing
// for "system", any other value or none, where the page follows the system.
constexpr std::optional<Theme> themeNamed(std::string_view stored) {
  if (stored == "light") return Theme::light;
  if (stored == "dark") return Theme::dark;
  return std::nullopt;
}

}  // namespace zentavo::window
