// How GoogleTest prints the window's geometry and colours in a failure.
#pragma once

#include <ostream>

#include "window/page_background.h"
#include "window/placement.h"

namespace zentavo::window {

inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << r.width << "x" << r.height << " at " << r.x << "," << r.y;
}

inline void PrintTo(const Placement& p, std::ostream* out) {
  *out << p.size.width << "x" << p.size.height;
  if (p.position) *out << " at " << p.position->x << "," << p.position->y;
  if (p.maximized) *out << ", maximized";
}

inline void PrintTo(const Rgb& c, std::ostream* out) {
  *out << "rgb(" << int{c.red} << "," << int{c.green} << "," << int{c.blue} << ")";
}

}  // namespace zentavo::window
