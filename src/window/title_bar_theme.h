// Whether the title bar is drawn dark, from the user's app colour mode, kept
// apart from the Win32 code so that both builds test it.
#pragma once

#include <cstdint>
#include <optional>

namespace zentavo::window {

// `appsUseLightTheme` is the DWORD value "AppsUseLightTheme" under
// HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Themes\Personalize, or
// nullopt when it cannot be read. Only an explicit 0 means dark: Windows
// without the value (before the dark mode existed) is light.
constexpr bool useDarkTitleBar(std::optional<std::uint32_t> appsUseLightTheme) {
  return appsUseLightTheme.has_value() && *appsUseLightTheme == 0;
}

}  // namespace zentavo::window
