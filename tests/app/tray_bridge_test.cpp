#include "app/tray_bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/tray_settings.h"
#include "json/decode.h"
#include "tests/support/temp_folder.h"

namespace zentavo::app {
namespace {

struct FakeTray {
  bool available = true;
  bool closeToTray = false;
  std::optional<window::Hotkey> hotkey = window::parseHotkey("Ctrl+Alt+Z");
  HotkeyState state = HotkeyState::on;
  bool hotkeyTaken = false;  // a registration of any keys is refused
  std::optional<TrayView> shown;
  std::vector<std::string> calls;

  TrayBridgeActions actions() {
    return {
        .trayAvailable = [this] { return available; },
        .show = [this](TrayView view) { shown = std::move(view); },
        .closeToTray = [this] { return closeToTray; },
        .setCloseToTray =
            [this](bool on) {
              calls.push_back(on ? "close on" : "close off");
              closeToTray = on;
            },
        .hotkey = [this] { return hotkey; },
        .hotkeyState = [this] { return state; },
        .setHotkey =
            [this](std::optional<window::Hotkey> keys) {
              calls.push_back(keys ? "hotkey " + window::hotkeyText(*keys) : "hotkey off");
              hotkey = keys;
              state = !keys ? HotkeyState::off : hotkeyTaken ? HotkeyState::taken : HotkeyState::on;
            },
    };
  }
};

TEST(TrayBridge, TheTrayShowsWhatThePageSends) {
  FakeTray tray;
  const auto answer = answerTrayMessage(
      R"({"tray":{"cities":[{"name":"Tokyo","offset":540},)"
      R"({"name":"London","offset":0,"change":{"at":1774746000000,"offset":60}}],"city":1}})",
      tray.actions());
  EXPECT_EQ(answer, R"({"tray":"shown"})");
  ASSERT_TRUE(tray.shown);
  const TrayView expected{{{"Tokyo", 540, std::nullopt},
                           {"London", 0, window::OffsetChange{1774746000000, 60}}},
                          1};
  EXPECT_EQ(*tray.shown, expected);

  FakeTray none;
  none.available = false;
  EXPECT_EQ(answerTrayMessage(R"({"tray":{"cities":[]}})", none.actions()), R"({"tray":"none"})");
  EXPECT_FALSE(none.shown);
}

TEST(TrayBridge, TheIconCityFallsBackToTheFirst) {
  struct Case {
    const char* city;
    std::size_t index;
  };
  for (const Case& c : {Case{"", 0}, Case{R"(,"city":0)", 0}, Case{R"(,"city":2)", 0},
                        Case{R"(,"city":-1)", 0}, Case{R"(,"city":1)", 1}}) {
    const auto view = trayViewFrom(std::string(R"({"tray":{"cities":[{"name":"A","offset":0},)") +
                                   R"({"name":"B","offset":60}])" + c.city + "}}");
    ASSERT_TRUE(view) << c.city;
    EXPECT_EQ(view->iconCity, c.index) << c.city;
  }
}

TEST(TrayBridge, UnsoundViewsAreNotTheHosts) {
  const char* messages[] = {
      R"({"tray":{}})",
      R"({"tray":{"cities":{}}})",
      R"({"tray":{"cities":[{"offset":0}]}})",
      R"({"tray":{"cities":[{"name":"","offset":0}]}})",
      R"({"tray":{"cities":[{"name":"A","offset":1.5}]}})",
      R"({"tray":{"cities":[{"name":"A","offset":1441}]}})",
      R"({"tray":{"cities":[{"name":"A","offset":"60"}]}})",
      R"({"tray":{"cities":[{"name":"A","offset":0,"change":{"at":5}}]}})",
      R"({"tray":{"cities":[{"name":"A","offset":0}],"city":0.5}})",
      R"({"tray":{"cities":[]},"window":"mini"})",
      R"({"setting":"closeToTray","on":"yes"})",
      R"({"setting":"closeToTray","extra":1})",
      R"({"setting":"hotkey","keys":5})",
      R"({"setting":"somethingElse"})",
      R"({"window":"mini"})",
      R"([1])",
      R"(not json)",
  };
  for (const char* message : messages) {
    FakeTray tray;
    EXPECT_EQ(answerTrayMessage(message, tray.actions()), std::nullopt) << message;
    EXPECT_FALSE(tray.shown) << message;
    EXPECT_TRUE(tray.calls.empty()) << message;
  }
}

TEST(TrayBridge, CloseToTrayIsOfferedOnlyWithATray) {
  struct Case {
    const char* message;
    bool available;
    const char* answer;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {R"({"setting":"closeToTray"})", true,
       R"({"setting":"closeToTray","on":false,"available":true})", {}},
      {R"({"setting":"closeToTray","on":true})", true,
       R"({"setting":"closeToTray","on":true,"available":true})", {"close on"}},
      {R"({"setting":"closeToTray","on":true})", false,
       R"({"setting":"closeToTray","on":false,"available":false})", {}},
  };
  for (const Case& c : cases) {
    FakeTray tray;
    tray.available = c.available;
    EXPECT_EQ(answerTrayMessage(c.message, tray.actions()), c.answer) << c.message;
    EXPECT_EQ(tray.calls, c.calls) << c.message;
  }
}

TEST(TrayBridge, TheShortcutIsChangedAndItsStateTold) {
  struct Case {
    const char* message;
    bool taken;
    const char* answer;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {R"({"setting":"hotkey"})", false, R"({"setting":"hotkey","keys":"Ctrl+Alt+Z","state":"on"})",
       {}},
      {R"({"setting":"hotkey","keys":"alt+shift+f5"})", false,
       R"({"setting":"hotkey","keys":"Alt+Shift+F5","state":"on"})", {"hotkey Alt+Shift+F5"}},
      {R"({"setting":"hotkey","keys":"Ctrl+Alt+K"})", true,
       R"({"setting":"hotkey","keys":"Ctrl+Alt+K","state":"taken"})", {"hotkey Ctrl+Alt+K"}},
      {R"({"setting":"hotkey","keys":""})", false, R"({"setting":"hotkey","keys":"","state":"off"})",
       {"hotkey off"}},
      {R"({"setting":"hotkey","keys":"Shift+K"})", false,
       R"({"setting":"hotkey","keys":"Ctrl+Alt+Z","state":"invalid"})", {}},
  };
  for (const Case& c : cases) {
    FakeTray tray;
    tray.hotkeyTaken = c.taken;
    EXPECT_EQ(answerTrayMessage(c.message, tray.actions()), c.answer) << c.message;
    EXPECT_EQ(tray.calls, c.calls) << c.message;
  }
}

TEST(TraySettings, DefaultsAndWhatIsStored) {
  const TraySettings defaults;
  EXPECT_FALSE(defaults.closeToTray);
  EXPECT_EQ(defaults.hotkey, window::parseHotkey("Ctrl+Alt+Z"));
  EXPECT_FALSE(defaults.noticeShown);

  struct Case {
    const char* json;
    TraySettings settings;
  };
  const auto keys = [](const char* text) { return window::parseHotkey(text); };
  const Case cases[] = {
      {R"(null)", {}},
      {R"({})", {}},
      {R"({"closeToTray":true,"hotkey":"Win+F9","noticeShown":true})", {true, keys("Win+F9"), true}},
      {R"({"hotkey":""})", {false, std::nullopt, false}},
      {R"({"hotkey":"Shift+A","closeToTray":"yes"})", {}},  // unsound: the defaults
  };
  for (const Case& c : cases) {
    const auto value = json::decode(c.json);
    ASSERT_TRUE(value) << c.json;
    EXPECT_EQ(traySettingsFrom(*value), c.settings) << c.json;
    EXPECT_EQ(traySettingsFrom(traySettingsJson(c.settings)), c.settings) << c.json;
  }
}

TEST(TraySettings, KeptInTheSettingsFileBesideThePagesMembers) {
  testing::TempFolder folder;
  const std::filesystem::path path = folder.path() / "settings.json";
  services::SettingsStore store(path);
  ASSERT_TRUE(store.save(R"({"cities":["Tokyo"]})"));
  EXPECT_EQ(storedTraySettings(store), TraySettings{});
  const TraySettings changed{true, std::nullopt, true};
  ASSERT_TRUE(storeTraySettings(store, changed));
  EXPECT_EQ(storedTraySettings(store), changed);
  EXPECT_TRUE(store.member("cities"));
}

TEST(TraySettings, StartingAtSignInTurnsCloseToTrayOn) {
  EXPECT_TRUE(afterStartAtSignIn({}, true).closeToTray);
  EXPECT_FALSE(afterStartAtSignIn({}, false).closeToTray);
  EXPECT_TRUE(afterStartAtSignIn({.closeToTray = true}, false).closeToTray);  // left as it was
}

}  // namespace
}  // namespace zentavo::app
