#include "window/title_bar_theme.h"

#include <gtest/gtest.h>

namespace zentavo::window {
namespace {

TEST(UseDarkTitleBar, OnlyAnExplicitZeroIsDark) {
  EXPECT_TRUE(useDarkTitleBar(0u));
  EXPECT_FALSE(useDarkTitleBar(1u));
  EXPECT_FALSE(useDarkTitleBar(2u));            // not a documented value: stay light
  EXPECT_FALSE(useDarkTitleBar(std::nullopt));  // unreadable: light
}

}  // namespace
}  // namespace zentavo::window
