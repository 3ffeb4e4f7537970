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
TEST(StoredWindowRecord, SitsBesideThePagesSettingsWhichStayAsTheyAre) {
  testing::TempFolder folder;
  const auto path = folder.write(
      u8"settings.json",
      R"({"cities":[{"name":"Berlin"}],"theme":"dark","windowPlacement":{"x":10,"y":20,)"
      R"("width":800,"height":600,"maximized":true}})");
  services::SettingsStore store(path);
  EXPECT_EQ(storedWindowRecord(store).normal, (Placement{Point{10, 20}, {800, 600}, true}));
  EXPECT_EQ(storedTheme(store), window::Theme::dark);

  const WindowRecord closed{Placement{Point{-5, 7}, {1000, 700}, false}, std::nullopt, false};
  ASSERT_TRUE(storeWindowRecord(store, closed));
  const auto cities = store.member("cities");
  ASSERT_TRUE(cities.has_value());
  EXPECT_EQ(*cities, *json::decode(R"([{"name":"Berlin"}])"));
  EXPECT_EQ(store.member("theme"), json::Value("dark"));
  EXPECT_EQ(storedWindowRecord(store), closed);
}

TEST(StoredWindowRecord, AMissingOrUnreadableFile) {
  testing::TempFolder folder;
  services::SettingsStore missing(folder.path() / "settings.json");
  EXPECT_EQ(storedWindowRecord(missing), WindowRecord{});
  EXPECT_EQ(storedTheme(missing), std::nullopt);
  // The first close writes a document of the record alone.
  const WindowRecord closed{Placement{Point{1, 2}, {3, 4}, false}, std::nullopt, false};
  ASSERT_TRUE(storeWindowRecord(missing, closed));
  EXPECT_EQ(storedWindowRecord(missing), closed);
  EXPECT_EQ(missing.member("cities"), std::nullopt);

  // A file the host cannot read is never replaced by its record.
  const auto path = folder.write(u8"damaged/settings.json", "{\"cities\": [");
  services::SettingsStore damaged(path);
  EXPECT_EQ(storedWindowRecord(damaged), WindowRecord{});
  EXPECT_FALSE(storeWindowRecord(damaged, closed));
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "{\"cities\": [");
}

}  // namespace
}  // namespace zentavo::app

namespace zentavo::app {

inline void PrintTo(const WindowRecord& r, std::ostream* out) {
  *out << "normal ";
  if (r.normal) window::PrintTo(*r.normal, out);
  *out << ", mini ";
  if (r.mini) window::PrintTo(*r.mini, out);
  *out << (r.miniOn ? " (on)" : " (off)");
}

namespace {

using window::Placement;
using window::Point;

TEST(WindowRecord, TheMiniWindowsPlaceSitsInTheRecord) {
  const Placement normal{Point{200, 150}, {1000, 700}, false};
  const Placement mini{Point{1580, 40}, {320, 440}, false};
  const char* base = R"("x":200,"y":150,"width":1000,"height":700,"maximized":false)";
  struct Case {
    std::string text;
    WindowRecord record;
  };
  const Case cases[] = {
      {std::string("{") + base + "}", {normal, std::nullopt, false}},
      {std::string("{") + base + R"(,"mini":{"on":true,"x":1580,"y":40,"width":320,"height":440}})",
       {normal, mini, true}},
      {std::string("{") + base +
           R"(,"mini":{"on":false,"x":1580,"y":40,"width":320,"height":440}})",
       {normal, mini, false}},
      // Damaged: only the mini window's place is lost, and it is off.
      {std::string("{") + base + R"(,"mini":{"on":true,"x":1580,"width":320,"height":440}})",
       {normal, std::nullopt, false}},
      {std::string("{") + base +
           R"(,"mini":{"on":true,"x":1,"y":2,"width":320,"height":440,)"
           R"("maximized":true}})",
       {normal, std::nullopt, false}},
      {std::string("{") + base +
           R"(,"mini":{"on":"yes","x":1580,"y":40,"width":320,"height":440}})",
       {normal, mini, false}},
      {std::string("{") + base + R"(,"mini":true})", {normal, std::nullopt, false}},
      // A damaged normal place still leaves the mini window its own.
      {R"({"width":0,"height":700,"mini":{"on":true,"x":1580,"y":40,"width":320,"height":440}})",
       {std::nullopt, mini, true}},
      {R"(null)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = json::decode(c.text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(windowRecordFrom(*value), c.record);
  }
}

TEST(WindowRecord, TheWholeRecordReadsBackAsWritten) {
  const Placement normal{Point{-1366, 0}, {1366, 728}, true};
  const Placement mini{Point{10, 20}, {330, 450}, false};
  const WindowRecord cases[] = {
      {normal, std::nullopt, false},
      {normal, mini, false},
      {normal, mini, true},
  };
  for (const WindowRecord& r : cases) {
    EXPECT_EQ(windowRecordFrom(windowRecordJson(r)), r);
  }
  // Every close has a normal place; a record without one writes a first start's.
  EXPECT_EQ(windowRecordFrom(windowRecordJson(WindowRecord{std::nullopt, mini, true})),
            (WindowRecord{kFirstPlacement, mini, true}));
}

TEST(StoredWindowRecord, ReplacesOnlyItsOwnMember) {
  testing::TempFolder folder;
  const auto path = folder.write(u8"settings.json", R"({"cities":[],"theme":"dark"})");
  services::SettingsStore store(path);
  EXPECT_EQ(storedWindowRecord(store), WindowRecord{});
  const WindowRecord record{Placement{Point{1, 2}, {800, 600}}, Placement{Point{3, 4}, {320, 440}},
                            true};
  ASSERT_TRUE(storeWindowRecord(store, record));
  EXPECT_EQ(storedWindowRecord(store), record);
  EXPECT_EQ(store.member("theme"), json::Value("dark"));
  EXPECT_EQ(store.member("cities"), json::Value(json::Value::Array{}));
}

}  // namespace
}  // namespace zentavo::app
