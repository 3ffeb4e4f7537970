#include "app/window_record.h"

#include <gtest/gtest.h>

#include <fstream>

#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "json/decode.h"
#include "services/settings.h"
#include "tests/support/temp_folder.h"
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

// The record beside the page's settings, through the process's one store.
TEST(StoredPlacement, SitsBesideThePagesSettingsWhichStayAsTheyAre) {
  testing::TempFolder folder;
  const auto path = folder.write(
      u8"settings.json",
      R"({"cities":[{"name":"Berlin"}],"theme":"dark","windowPlacement":{"x":10,"y":20,)"
      R"("width":800,"height":600,"maximized":true}})");
  services::SettingsStore store(path);
  EXPECT_EQ(storedPlacement(store), (Placement{Point{10, 20}, {800, 600}, true}));
  EXPECT_EQ(storedTheme(store), window::Theme::dark);

  ASSERT_TRUE(storePlacement(store, Placement{Point{-5, 7}, {1000, 700}, false}));
  const auto cities = store.member("cities");
  ASSERT_TRUE(cities.has_value());
  EXPECT_EQ(*cities, *json::decode(R"([{"name":"Berlin"}])"));
  EXPECT_EQ(store.member("theme"), json::Value("dark"));
  EXPECT_EQ(storedPlacement(store), (Placement{Point{-5, 7}, {1000, 700}, false}));
}

TEST(StoredPlacement, AMissingOrUnreadableFile) {
  testing::TempFolder folder;
  services::SettingsStore missing(folder.path() / "settings.json");
  EXPECT_EQ(storedPlacement(missing), std::nullopt);
  EXPECT_EQ(storedTheme(missing), std::nullopt);
  // The first close writes a document of the record alone.
  ASSERT_TRUE(storePlacement(missing, Placement{Point{1, 2}, {3, 4}, false}));
  EXPECT_EQ(storedPlacement(missing), (Placement{Point{1, 2}, {3, 4}, false}));

  // A file the host cannot read is never replaced by its record.
  const auto path = folder.write(u8"damaged/settings.json", "{\"cities\": [");
  services::SettingsStore damaged(path);
  EXPECT_EQ(storedPlacement(damaged), std::nullopt);
  EXPECT_FALSE(storePlacement(damaged, Placement{Point{1, 2}, {3, 4}, false}));
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "{\"cities\": [");
}

}  // namespace
}  // namespace zentavo::app
