#include "window/placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tests/window/placement_print.h"

namespace zentavo::window {
namespace {

// A 1920x1080 primary monitor with a 40-pixel task bar at the bottom, and a
// 1366x768 one to its right whose dock takes its left 60 pixels.
const std::vector<Monitor> kTwoMonitors = {
    {.bounds = {0, 0, 1920, 1080}, .workArea = {0, 0, 1920, 1040}, .primary = true},
    {.bounds = {1920, 0, 1366, 768}, .workArea = {1980, 0, 1306, 768}},
};

TEST(MonitorFor, TheMonitorThatShowsMostOfTheFrame) {
  struct Case {
    const char* what;
    Rect frame;
    std::size_t monitor;  // index into kTwoMonitors
  };
  const Case cases[] = {
      {"wholly on the primary", {200, 150, 1000, 700}, 0},
      {"wholly on the second", {2000, 100, 800, 600}, 1},
      {"straddling, mostly on the second", {1800, 100, 800, 600}, 1},
      {"straddling, mostly on the primary", {1200, 100, 800, 600}, 0},
      {"off every monitor: the primary", {5000, 3000, 800, 600}, 0},
      {"left of every monitor: the primary", {-3000, 0, 800, 600}, 0},
      {"an empty frame: the primary", {2000, 100, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(monitorFor(c.frame, kTwoMonitors), &kTwoMonitors[c.monitor]);
  }
}

TEST(MonitorFor, WithoutAPrimaryTheFirstAndWithoutMonitorsNone) {
  const std::vector<Monitor> noPrimary = {
      {.bounds = {0, 0, 800, 600}, .workArea = {0, 0, 800, 600}},
      {.bounds = {800, 0, 800, 600}, .workArea = {800, 0, 800, 600}}};
  EXPECT_EQ(monitorFor(Rect{4000, 0, 10, 10}, noPrimary), &noPrimary[0]);
  EXPECT_EQ(monitorFor(Rect{0, 0, 10, 10}, {}), nullptr);
}

TEST(FitInto, KeepsTheFrameWhollyInTheWorkArea) {
  const Rect work{0, 0, 1920, 1040};
  struct Case {
    const char* what;
    Rect frame;
    Rect fitted;
  };
  const Case cases[] = {
      {"fits: unchanged", {200, 150, 1000, 700}, {200, 150, 1000, 700}},
      {"fills it exactly: unchanged", {0, 0, 1920, 1040}, {0, 0, 1920, 1040}},
      {"bottom cut off: moved up", {200, 600, 1000, 700}, {200, 340, 1000, 700}},
      {"right cut off: moved left", {1500, 100, 1000, 700}, {920, 100, 1000, 700}},
      {"title bar above the top: moved down", {100, -50, 1000, 700}, {100, 0, 1000, 700}},
      {"left of it: moved right", {-400, 100, 1000, 700}, {0, 100, 1000, 700}},
      {"taller: shrunk to its height", {100, 100, 1000, 1300}, {100, 0, 1000, 1040}},
      {"larger both ways: shrunk to it", {-10, -10, 2500, 1600}, {0, 0, 1920, 1040}},
      {"far away: brought back", {90000, 90000, 800, 600}, {1120, 440, 800, 600}},
      {"extreme values: no overflow", {INT_MAX, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 1920, 1040}},
      {"negative size: empty", {10, 10, -5, -5}, {10, 10, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fitInto(c.frame, work), c.fitted);
  }
}

TEST(FitInto, AWorkAreaThatDoesNotStartAtTheOrigin) {
  // 1366x768 with a 60-pixel dock on the left.
  const Rect work{1980, 0, 1306, 768};
  EXPECT_EQ(fitInto(Rect{1930, 100, 1416, 939}, work), (Rect{1980, 0, 1306, 768}));
  EXPECT_EQ(fitInto(Rect{2000, 100, 800, 600}, work), (Rect{2000, 100, 800, 600}));
}

}  // namespace
}  // namespace zentavo::window
