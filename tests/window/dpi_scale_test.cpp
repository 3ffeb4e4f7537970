#include "window/dpi_scale.h"

#include <gtest/gtest.h>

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
