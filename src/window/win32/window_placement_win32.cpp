#include "window/win32/window_placement_win32.h"

#include <algorithm>

#include "os/win32/proc.h"
#include "window/dpi_scale.h"
#include "window/win32/window_dpi_win32.h"

namespace zentavo::window::win32 {
namespace {

// shcore's GetDpiForMonitor, which Windows before 8.1 lacks.
using GetDpiForMonitorFn = HRESULT WINAPI(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;

Rect toRect(const RECT& r) { return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

int monitorDpi(HMONITOR monitor) {
  static auto* const getDpi =
      os::win32::procedure<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0;
  UINT y = 0;
  if (getDpi == nullptr || FAILED(getDpi(monitor, kEffectiveDpi, &x, &y)) || x == 0) {
    return kBaseDpi;
  }
  return static_cast<int>(x);
}

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, RECT*, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
        Monitor{.bounds = toRect(info.rcMonitor),
                .workArea = toRect(info.rcWork),
                .primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0,
                .dpi = monitorDpi(monitor)});
  }
  return TRUE;
}

bool contains(const Rect& r, POINT p) {
  return p.x >= r.x && p.y >= r.y && p.x - r.x < r.width && p.y - r.y < r.height;
}

// The DPI at which a logical position lands on a monitor: the first whose
// pixels hold it at its own DPI; else the primary monitor's.
int dpiForPosition(Point position, const std::vector<Monitor>& monitors) {
  for (const Monitor& monitor : monitors) {
    const POINT p{toPhysical(position.x, monitor.dpi), toPhysical(position.y, monitor.dpi)};
    if (contains(monitor.bounds, p)) return monitor.dpi;
  }
  const Monitor* primary = monitorFor(Rect{}, monitors);
  return primary != nullptr ? primary->dpi : kBaseDpi;
}

}  // namespace

std::vector<Monitor> displayMonitors() {
  std::vector<Monitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

RECT frameFor(HWND window, const Placement& placement, const std::vector<Monitor>& monitors) {
  RECT current{};
  GetWindowRect(window, &current);
  POINT corner{current.left, current.top};
  int dpi = windowDpi(window);
  if (placement.position) {
    dpi = dpiForPosition(*placement.position, monitors);
    corner = POINT{toPhysical(placement.position->x, dpi), toPhysical(placement.position->y, dpi)};
  }
  const SIZE outer = outerSize(window, toPhysical(placement.size.width, dpi),
                               toPhysical(placement.size.height, dpi), dpi);
  Rect frame{corner.x, corner.y, outer.cx, outer.cy};
  if (const Monitor* monitor = monitorFor(frame, monitors))
    frame = fitInto(frame, monitor->workArea);
  return RECT{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
}

Placement readPlacement(HWND window, int dpi) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (!GetWindowPlacement(window, &wp)) return Placement{};
  // The normal rectangle is in workspace coordinates, which start at the
  // work area's corner, not the monitor's, where a task bar is at the top
  // or on the left.
  RECT normal = wp.rcNormalPosition;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(MonitorFromRect(&normal, MONITOR_DEFAULTTONEAREST), &info) &&
      (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0) {
    OffsetRect(&normal, info.rcWork.left - info.rcMonitor.left,
               info.rcWork.top - info.rcMonitor.top);
  }
  const SIZE frame = outerSize(window, 0, 0, dpi);
  const bool maximized =
      IsZoomed(window) || (IsIconic(window) && (wp.flags & WPF_RESTORETOMAXIMIZED) != 0);
  return Placement{.position = Point{toLogical(normal.left, dpi), toLogical(normal.top, dpi)},
                   .size = {toLogical(std::max(0L, normal.right - normal.left - frame.cx), dpi),
                            toLogical(std::max(0L, normal.bottom - normal.top - frame.cy), dpi)},
                   .maximized = maximized};
}

}  // namespace zentavo::window::win32
