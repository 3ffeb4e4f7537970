#include "window/webview2_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace zentavo::window {
namespace {

TEST(ParseRuntimeVersion, ReadsOneToFourComponents) {
  struct Case {
    std::string_view text;
    RuntimeVersion expected;
  };
  const Case cases[] = {
      {"99.0.1150.38", {{99, 0, 1150, 38}}},
      {"120.0.2210.91 beta", {{120, 0, 2210, 91}}},  // the channel name is not part of it
      {"1.0.1100", {{1, 0, 1100, 0}}},
      {"86", {{86, 0, 0, 0}}},
      {"0.0.0.0", {{0, 0, 0, 0}}},
      {"4294967295.0.0.0", {{4294967295u, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseRuntimeVersion(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(ParseRuntimeVersion, RejectsWhatIsNotAVersion) {
  for (std::string_view text :
       {"", " beta", "99..1150.38", ".1", "1.", "99.0.1150.38.1", "99.0.x.38", "-1.0.0.0",
        "4294967296.0.0.0", "99,0,1150,38"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseRuntimeVersion(text), std::nullopt);
  }
}

TEST(RuntimeVersion, BuildNumberDecidesTheMinimum) {
  struct Case {
    std::string_view text;
    bool recent;
  };
  const Case cases[] = {
      {"99.0.1150.38", true},  {"99.0.1150.0", true},   {"130.0.2849.39", true},
      {"98.0.1108.62", false}, {"1.0.1100", false},     {"86.0.616.0", false},
      {"0.0.1150", true},      {"200.0.1149.99", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseRuntimeVersion(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(isRecentEnough(*parsed), c.recent);
  }
}

TEST(NamesInstalledRuntime, EmptyZeroAndGarbageMeanUninstalled) {
  EXPECT_TRUE(namesInstalledRuntime("120.0.2210.91"));
  EXPECT_TRUE(namesInstalledRuntime("0.0.0.1"));
  EXPECT_FALSE(namesInstalledRuntime(""));
  EXPECT_FALSE(namesInstalledRuntime("0.0.0.0"));
  EXPECT_FALSE(namesInstalledRuntime("0"));
  EXPECT_FALSE(namesInstalledRuntime("unknown"));
}

}  // namespace
}  // namespace zentavo::window
