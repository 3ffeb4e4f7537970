#include "window/tray_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentavo::window {
namespace {

// 2026-03-29T12:05:30Z, the day the United Kingdom's summer time begins
// (at 01:00Z): instants written out so the cases need no time library.
constexpr UnixMs kNoonUtc = 1774785930000;
constexpr UnixMs kUkSummerStarts = 1774746000000;  // 2026-03-29T01:00:00Z

TrayCity city(const char* name, int offset) { return TrayCity{name, offset, std::nullopt}; }

TEST(TrayClock, TimeOfEachCityFromItsOffset) {
  struct Case {
    TrayCity city;
    UnixMs now;
    const char* clock;
  };
  const Case cases[] = {
      {city("Tokyo", 9 * 60), kNoonUtc, "21:05"},
      {city("New York", -4 * 60), kNoonUtc, "08:05"},
      {city("Kathmandu", 5 * 60 + 45), kNoonUtc, "17:50"},
      {city("Chatham", 13 * 60 + 45), kNoonUtc, "01:50"},  // the next day
      {city("Baker Island", -12 * 60), kNoonUtc, "00:05"},
      {city("UTC", 0), 0, "00:00"},
      {city("UTC", 0), -1, "23:59"},  // before the epoch, the minute before it
      {city("UTC", 0), 59'999, "00:00"},
      {city("UTC", 0), 60'000, "00:01"},
      {{"London", 0, OffsetChange{kUkSummerStarts, 60}}, kUkSummerStarts - 1, "00:59"},
      {{"London", 0, OffsetChange{kUkSummerStarts, 60}}, kUkSummerStarts, "02:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clockText(c.city, c.now), c.clock) << c.city.name << " at " << c.now;
  }
  EXPECT_EQ(trayLabel(city("Tokyo", 540), kNoonUtc), "Tokyo 21:05");
}

TEST(TrayClock, IconShowsHoursOverMinutes) {
  EXPECT_EQ(iconLines("09:41").hours, "09");
  EXPECT_EQ(iconLines("09:41").minutes, "41");
  EXPECT_EQ(iconLines("23:59").hours, "23");
  EXPECT_EQ(iconLines("23:59").minutes, "59");
}

TEST(TrayClock, RedrawWaitsForTheNextMinute) {
  struct Case {
    UnixMs now;
    int wait;
  };
  const Case cases[] = {
      {0, 60'000}, {1, 59'999}, {59'999, 1}, {kNoonUtc, 30'000}, {-1, 1}, {-60'000, 60'000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(msUntilNextMinute(c.now), c.wait) << c.now;
    EXPECT_EQ(minuteOf(c.now + c.wait), minuteOf(c.now) + 1) << c.now;
  }
  EXPECT_EQ(minuteOf(kNoonUtc), minuteOf(kNoonUtc + 29'999));
}

TEST(TrayTooltip, AsManyCitiesAsFitAndHowManyAreLeft) {
  const std::vector<TrayCity> three{city("Tokyo", 540), city("London", 60),
                                    city("New York", -240)};
  EXPECT_EQ(trayTooltip(three, kNoonUtc), "Tokyo 21:05 · London 13:05 · New York 08:05");
  EXPECT_EQ(trayTooltip({}, kNoonUtc), "");

  // "Tokyo 21:05" is 11 units, " · " 3, " +2" 3.
  struct Case {
    std::size_t limit;
    const char* tooltip;
  };
  const Case cases[] = {
      {43, "Tokyo 21:05 · London 13:05 · New York 08:05"},
      {42, "Tokyo 21:05 · London 13:05 +1"},
      {29, "Tokyo 21:05 · London 13:05 +1"},
      {28, "Tokyo 21:05 +2"},
      {27, "Tokyo 21:05 +2"},
      {14, "Tokyo 21:05 +2"},
      {13, "Tokyo 21:… +2"},
  };
  for (const Case& c : cases) {
    const std::string tooltip = trayTooltip(three, kNoonUtc, c.limit);
    EXPECT_EQ(tooltip, c.tooltip) << c.limit;
    EXPECT_LE(utf16Units(tooltip), c.limit);
  }
}

TEST(TrayTooltip, NeverExceedsWhatWindowsHolds) {
  std::vector<TrayCity> many;
  for (int i = 0; i < 40; ++i) many.push_back(city("Santa Cruz de la Sierra", i * 15));
  const std::string tooltip = trayTooltip(many, kNoonUtc);
  EXPECT_LE(utf16Units(tooltip), kTooltipUnits);
  EXPECT_TRUE(tooltip.ends_with(" +37")) << tooltip;

  // Counted in UTF-16 units, not bytes: "Zürich" is 6 units, a name beyond
  // the basic plane two per character; a cut never splits one.
  EXPECT_EQ(utf16Units("Zürich"), 6u);
  EXPECT_EQ(utf16Units("\xF0\x9F\x8C\x8D"), 2u);
  const std::vector<TrayCity> wide{city("\xF0\x9F\x8C\x8D\xF0\x9F\x8C\x8D\xF0\x9F\x8C\x8D", 0)};
  EXPECT_EQ(trayTooltip(wide, kNoonUtc, 6), "\xF0\x9F\x8C\x8D\xF0\x9F\x8C\x8D…");
  EXPECT_EQ(trayTooltip(wide, kNoonUtc, 4), "\xF0\x9F\x8C\x8D…");
}

TEST(Hotkey, ReadsShortcutsAndRefusesWhatIsNone) {
  struct Case {
    const char* text;
    std::optional<Hotkey> hotkey;
  };
  const Case cases[] = {
      {"Ctrl+Alt+Z", Hotkey{true, true, false, false, "Z"}},
      {"ctrl+alt+z", Hotkey{true, true, false, false, "Z"}},
      {"Alt + Control + z", Hotkey{true, true, false, false, "Z"}},
      {"Win+Shift+F12", Hotkey{false, false, true, true, "F12"}},
      {"Super+5", Hotkey{false, false, false, true, "5"}},
      {"Ctrl+F24", Hotkey{true, false, false, false, "F24"}},
      {"Ctrl+F25", std::nullopt},
      {"Ctrl+F0", std::nullopt},
      {"Ctrl+F01", std::nullopt},
      {"Shift+Z", std::nullopt},  // would take a capital letter from typing
      {"Z", std::nullopt},
      {"Ctrl+Alt", std::nullopt},
      {"Ctrl+Ctrl+Z", std::nullopt},
      {"Ctrl+Z+X", std::nullopt},
      {"Z+Ctrl", std::nullopt},
      {"Ctrl++Z", std::nullopt},
      {"Ctrl+Alt+Z+", std::nullopt},
      {"Ctrl+Space", std::nullopt},
      {"Ctrl+Ä", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseHotkey(c.text), c.hotkey) << c.text;
}

TEST(Hotkey, WritesTheCanonicalText) {
  for (const char* text : {"Ctrl+Alt+Z", "Ctrl+Alt+Shift+Win+F5", "Win+0", "Alt+Shift+Q"}) {
    const std::optional<Hotkey> hotkey = parseHotkey(text);
    ASSERT_TRUE(hotkey) << text;
    EXPECT_EQ(hotkeyText(*hotkey), text);
  }
  EXPECT_EQ(hotkeyText(*parseHotkey("shift+win+alt+ctrl+f5")), "Ctrl+Alt+Shift+Win+F5");
  EXPECT_EQ(parseHotkey(kDefaultHotkey), (Hotkey{true, true, false, false, "Z"}));
}

TEST(TrayIcon, TheTaskbarIsLightOnlyWhenItSaysSo) {
  EXPECT_TRUE(taskbarIsLight(1u));
  EXPECT_FALSE(taskbarIsLight(0u));
  EXPECT_FALSE(taskbarIsLight(std::nullopt));  // before the light taskbar
}

}  // namespace
}  // namespace zentavo::window
