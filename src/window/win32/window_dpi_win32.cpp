#include "window/win32/window_dpi_win32.h"

#include "os/win32/proc.h"
#include "window/dpi_scale.h"

namespace zentavo::window::win32 {
namespace {

// Declared here because the SDK headers hide it behind version macros.
using AdjustWindowRectExForDpiFn = BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT);

}  // namespace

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

SIZE outerSize(HWND window, int width, int height, int dpi) {
  static auto* const adjustForDpi =
      os::win32::procedure<AdjustWindowRectExForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  RECT rect{0, 0, width, height};
  if (adjustForDpi == nullptr ||
      !adjustForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace zentavo::window::win32
