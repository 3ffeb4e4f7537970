// Where the window stands: the record the shells read at close and apply at
// the next start, and the rule that keeps a window on a screen. Pure
// arithmetic, apart from the shells, so that both builds test it.
//
// Every value here is in logical pixels (96 per inch), the unit in which
// GTK measures and in which the Win32 shell scales by each monitor's DPI.
#pragma once

#include <optional>
#include <span>

namespace zentavo::window {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The client area of the window at a first start, which the system places:
// the host sets it, the shells keep it on a screen smaller than it.
inline constexpr Size kFirstSize{1400, 900};

// The window's normal (not maximized) place, and whether it is maximized.
// `position` is the top-left corner of the window's frame, `size` its client
// area, the pair that both toolkits take; no position leaves the place to
// the system, as on a first start.
struct Placement {
  std::optional<Point> position;
  Size size;
  bool maximized = false;
  friend bool operator==(const Placement&, const Placement&) = default;
};

struct Monitor {
  Rect bounds;
  Rect workArea;  // the bounds less task bars and docks
  bool primary = false;
  int dpi = 96;  // Windows only; GTK's monitors are logical already
};

// The monitor that shows most of `frame`; the primary one (else the first)
// when none shows any of it. Null only for an empty list.
const Monitor* monitorFor(const Rect& frame, std::span<const Monitor> monitors);

// `frame` moved, and shrunk where it is larger, until it lies wholly in
// `workArea`: the title bar stays reachable and no edge is cut off. A frame
// that fits keeps its size.
Rect fitInto(const Rect& frame, const Rect& workArea);

}  // namespace zentavo::window
