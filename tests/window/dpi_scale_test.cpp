#include "window/dpi_scale.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace zentavo::window {
namespace {

TEST(ScaleForDpi, TheWindowSizeAtCommonScales) {
  struct Case {
    int dpi;
    int width;
    int height;
  };
  const Case cases[] = {
      {96, 1400, 900},     // 100 %
      {120, 1750, 1125},   // 125 %
      {144, 2100, 1350},   // 150 %
      {192, 2800, 1800},   // 200 %
      {0, 1400, 900},      // unreadable DPI counts as 96
      {-1, 1400, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(scaleForDpi(1400, c.dpi), c.width);
    EXPECT_EQ(scaleForDpi(900, c.dpi), c.height);
  }
}

TEST(ScaleForDpi, TruncatesTowardZeroLikeIntegerDivision) {
  EXPECT_EQ(scaleForDpi(1, 120), 1);     // 1.25
  EXPECT_EQ(scaleForDpi(3, 120), 3);     // 3.75
  EXPECT_EQ(scaleForDpi(-3, 120), -3);   // -3.75, toward zero
  EXPECT_EQ(scaleForDpi(640, 168), 1120);
  EXPECT_EQ(scaleForDpi(481, 144), 721);  // 721.5
}

TEST(ScaleForDpi, ClampsInsteadOfOverflowing) {
  EXPECT_EQ(scaleForDpi(std::numeric_limits<int>::max(), 192), std::numeric_limits<int>::max());
  EXPECT_EQ(scaleForDpi(std::numeric_limits<int>::min(), 192), std::numeric_limits<int>::min());
}

TEST(RescaleForDpi, KeepsTheLogicalSizeAcrossMonitors) {
  struct Case {
    int size;
    int oldDpi;
    int newDpi;
    int expected;
  };
  const Case cases[] = {
      {1400, 96, 144, 2100},
      {2100, 144, 96, 1400},
      {1750, 120, 144, 2100},
      {1125, 120, 96, 900},
      {1401, 144, 96, 934},  // 934.0
      {1402, 144, 96, 934},  // 934.67 truncates
      {900, 0, 120, 1125},   // unreadable old DPI counts as 96
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " " << c.oldDpi << "->" << c.newDpi);
    EXPECT_EQ(rescaleForDpi(c.size, c.oldDpi, c.newDpi), c.expected);
  }
}

}  // namespace
}  // namespace zentavo::window

namespace zentavo::window {
namespace {

TEST(ToPhysicalAndBack, ARememberedPlaceNeverCreeps) {
  for (const int dpi : {96, 120, 144, 168, 192, 240}) {
    for (int logical = -3000; logical <= 3000; ++logical) {
      ASSERT_EQ(toLogical(toPhysical(logical, dpi), dpi), logical) << logical << " at " << dpi;
    }
  }
}

TEST(ToPhysicalAndBack, RoundsDownToPixelsAndUpToLogicalPixels) {
  struct Case {
    int value;
    int dpi;
    int physical;  // toPhysical(value)
    int logical;   // toLogical(value)
  };
  const Case cases[] = {
      {1003, 120, 1253, 803},   // 1253.75 down; 802.4 up
      {-3, 120, -4, -2},        // -3.75 down; -2.4 up
      {1400, 144, 2100, 934},   // 933.33 up
      {100, 0, 100, 100},       // unreadable DPI counts as 96
      {INT_MAX, 192, INT_MAX, INT_MAX / 2 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " at " << c.dpi);
    EXPECT_EQ(toPhysical(c.value, c.dpi), c.physical);
    EXPECT_EQ(toLogical(c.value, c.dpi), c.logical);
  }
}

}  // namespace
}  // namespace zentavo::window
