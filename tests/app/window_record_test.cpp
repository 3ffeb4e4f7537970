#include "app/window_record.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "json/decode.h"
#include "tests/window/placement_print.h"

namespace zentavo::app {
namespace {

using window::Placement;
using window::Point;

std::optional<Placement> fromText(const std::string& text) {
  auto value = json::decode(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? placementFromRecord(*value) : std::nullopt;
}

TEST(WindowRecord, ReadsWholeSoundRecordsOnly) {
  struct Case {
    const char* text;
    std::optional<Placement> placement;
  };
  const Case cases[] = {
      {R"({"x":200,"y":150,"width":1000,"height":700,"maximized":false})",
       Placement{Point{200, 150}, {1000, 700}, false}},
      {R"({"x":-1920,"y":-40,"width":800,"height":600,"maximized":true})",
       Placement{Point{-1920, -40}, {800, 600}, true}},
      {R"({"width":1400,"height":900})", Placement{std::nullopt, {1400, 900}, false}},
      {R"({"x":1,"y":2,"width":3,"height":4,"maximized":false,"later":"kept aside"})",
       Placement{Point{1, 2}, {3, 4}, false}},
      // Damaged: a first start instead.
      {R"({"x":200,"width":1000,"height":700})", std::nullopt},
      {R"({"x":200,"y":150,"width":0,"height":700})", std::nullopt},
      {R"({"x":200,"y":150,"width":1000.5,"height":700})", std::nullopt},
      {R"({"x":"200","y":150,"width":1000,"height":700})", std::nullopt},
      {R"({"x":200,"y":150,"width":1000,"height":700,"maximized":"yes"})", std::nullopt},
      {R"({"x":1e300,"y":150,"width":1000,"height":700})", std::nullopt},
      {R"({"x":200,"y":150,"width":3000000,"height":700})", std::nullopt},
      {R"({"height":700})", std::nullopt},
      {R"([200,150,1000,700])", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fromText(c.text), c.placement);
  }
}

TEST(WindowRecord, WhatIsWrittenReadsBack) {
  const Placement cases[] = {
      {Point{200, 150}, {1000, 700}, false},
      {Point{-1366, 0}, {1366, 728}, true},
      {std::nullopt, {1400, 900}, false},
  };
  for (const Placement& p : cases) {
    EXPECT_EQ(placementFromRecord(placementRecord(p)), p);
  }
}

TEST(WindowRecord, TheStoredThemeFixesLightOrDarkOnly) {
  EXPECT_EQ(themeFromSetting(json::Value("dark")), window::Theme::dark);
  EXPECT_EQ(themeFromSetting(json::Value("light")), window::Theme::light);
  EXPECT_EQ(themeFromSetting(json::Value("system")), std::nullopt);
  EXPECT_EQ(themeFromSetting(json::Value(true)), std::nullopt);
  EXPECT_EQ(themeFromSetting(json::Value()), std::nullopt);
}

}  // namespace
}  // namespace zentavo::app
