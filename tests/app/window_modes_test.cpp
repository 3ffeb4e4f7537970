#include "app/window_modes.h"

#include <gtest/gtest.h>

#include "tests/window/placement_print.h"

namespace zentavo::app {
namespace {

using window::Placement;
using window::Point;

const Placement kNormal{Point{200, 150}, {1000, 700}, false};

TEST(WindowModes, AFirstMiniWindowTakesTheNormalWindowsCornerAndGivesItsPlaceBack) {
  WindowModes modes(WindowRecord{});
  EXPECT_EQ(modes.startPlacement(), std::nullopt);
  EXPECT_EQ(modes.turnMiniOn(kNormal), (Placement{Point{200, 150}, kMiniSize, false}));
  EXPECT_TRUE(modes.miniOn());
  EXPECT_EQ(modes.turnMiniOn(kNormal), std::nullopt);  // on already

  // Moved by the user, then turned off: back to the normal window.
  const Placement movedMini{Point{1500, 30}, {360, 500}, false};
  EXPECT_EQ(modes.turnMiniOff(movedMini), kNormal);
  EXPECT_FALSE(modes.miniOn());
  EXPECT_EQ(modes.turnMiniOff(kNormal), std::nullopt);  // off already

  // On again: where the user left the mini window.
  EXPECT_EQ(modes.turnMiniOn(kNormal), movedMini);
}

TEST(WindowModes, AMaximizedWindowComesBackMaximized) {
  WindowModes modes(WindowRecord{});
  const Placement maximized{Point{0, 0}, {1200, 800}, true};
  ASSERT_TRUE(modes.turnMiniOn(maximized));
  EXPECT_EQ(modes.turnMiniOff(Placement{Point{5, 5}, kMiniSize, false}), maximized);
}

TEST(WindowModes, TheRecordAtCloseKeepsBothPlacesAndTheMode) {
  const Placement mini{Point{1500, 30}, {320, 440}, false};
  struct Case {
    const char* what;
    WindowRecord before;
    bool turnOn;
    Placement shown;
    WindowRecord closed;
  };
  const Case cases[] = {
      {"normal, never mini", {}, false, kNormal, {kNormal, std::nullopt, false}},
      {"normal, mini before",
       {kNormal, mini, false},
       false,
       Placement{Point{9, 9}, {800, 600}},
       {Placement{Point{9, 9}, {800, 600}}, mini, false}},
      {"mini, moved",
       {kNormal, std::nullopt, false},
       true,
       Placement{Point{40, 40}, {330, 450}},
       {kNormal, Placement{Point{40, 40}, {330, 450}}, true}},
      {"mini, maximized by the user",
       {kNormal, mini, true},
       false,
       Placement{Point{40, 40}, {330, 450}, true},
       {kNormal, Placement{Point{40, 40}, {330, 450}}, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowModes modes(c.before);
    if (c.turnOn) modes.turnMiniOn(kNormal);
    EXPECT_EQ(modes.closedAt(c.shown), c.closed);
  }
}

TEST(WindowModes, ARestartInMiniModeStartsAsTheMiniWindowAndLeavesToTheNormalOne) {
  const Placement mini{Point{1500, 30}, {320, 440}, false};
  WindowModes modes(WindowRecord{kNormal, mini, true});
  EXPECT_TRUE(modes.miniOn());
  EXPECT_EQ(modes.startPlacement(), mini);
  EXPECT_EQ(modes.turnMiniOff(mini), kNormal);

  // A record from a start that never had a normal place of its own.
  WindowModes first(WindowRecord{std::nullopt, mini, true});
  EXPECT_EQ(first.turnMiniOff(mini), kFirstPlacement);
}

}  // namespace
}  // namespace zentavo::app
