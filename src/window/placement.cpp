#include "window/placement.h"

#include <algorithm>
#include <cstdint>

namespace zentavo::window {
namespace {

// In 64 bits: a record from a file can hold any int.
std::int64_t overlap(const Rect& a, const Rect& b) {
  const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
  const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
  const std::int64_t right =
      std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
  const std::int64_t bottom =
      std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
  if (right <= left || bottom <= top) return 0;
  return (right - left) * (bottom - top);
}

// `start` moved so that a span of `length` from it lies in [low, low + room).
int clampSpan(int start, int length, int low, int room) {
  const std::int64_t highest = std::int64_t{low} + room - length;
  return static_cast<int>(
      std::clamp<std::int64_t>(start, low, std::max<std::int64_t>(low, highest)));
}

}  // namespace

const Monitor* monitorFor(const Rect& frame, std::span<const Monitor> monitors) {
  const Monitor* best = nullptr;
  std::int64_t bestArea = 0;
  for (const Monitor& monitor : monitors) {
    const std::int64_t area = overlap(frame, monitor.bounds);
    if (area > bestArea) {
      best = &monitor;
      bestArea = area;
    }
  }
  if (best != nullptr) return best;
  const auto primary = std::ranges::find_if(monitors, &Monitor::primary);
  if (primary != monitors.end()) return &*primary;
  return monitors.empty() ? nullptr : &monitors.front();
}

Rect fitInto(const Rect& frame, const Rect& workArea) {
  const int width = std::clamp(frame.width, 0, std::max(workArea.width, 0));
  const int height = std::clamp(frame.height, 0, std::max(workArea.height, 0));
  return Rect{clampSpan(frame.x, width, workArea.x, workArea.width),
              clampSpan(frame.y, height, workArea.y, workArea.height), width, height};
}

}  // namespace zentavo::window
