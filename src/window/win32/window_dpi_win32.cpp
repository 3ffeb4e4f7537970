#include "window/win32/window_dpi_win32.h"

#include "os/win32/proc.h"
#include "window/dpi_scale.h"

namespace zentavo::window::win32 {

int windowDpi(HWND window, GetDpiForWindowFn* getDpiForWindow) {
  if (getDpiForWindow == nullptr || window == nullptr) return kBaseDpi;
  const auto dpi = static_cast<int>(getDpiForWindow(window));
  return dpi > 0 ? dpi : kBaseDpi;
}

int windowDpi(HWND window) {
  static auto* const getDpiForWindow =
      os::win32::procedure<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  return windowDpi(window, getDpiForWindow);
}

}  // namespace zentavo::window::win32
