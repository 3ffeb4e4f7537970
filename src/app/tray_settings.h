// The notification-area clock's settings as the host keeps them in
// settings.json, under a key of its own that the page does not own:
//
//   "tray": {"closeToTray": false, "hotkey": "Ctrl+Alt+Z", "noticeShown": false}
//
// "closeToTray": closing the window only hides it (off by default).
// "hotkey": the global shortcut that shows and hides the window, "" when
// the user turned it off (Ctrl+Alt+Z by default). "noticeShown": the
// one-time notice that the window went to the notification area has been
// shown. A member that is missing or unsound reads as its default.
#pragma once

#include <optional>
#include <string_view>

#include "base/error.h"
#include "json/value.h"
#include "services/settings.h"
#include "window/tray_text.h"

namespace zentavo::app {

inline constexpr std::string_view kTraySettingsKey = "tray";

struct TraySettings {
  bool closeToTray = false;
  std::optional<window::Hotkey> hotkey = window::parseHotkey(window::kDefaultHotkey);
  bool noticeShown = false;
  friend bool operator==(const TraySettings&, const TraySettings&) = default;
};

TraySettings traySettingsFrom(const json::Value& record);
json::Value traySettingsJson(const TraySettings& settings);

TraySettings storedTraySettings(const services::SettingsStore& store);

// Sets the member, leaving the rest of the document as it is.
base::Status storeTraySettings(services::SettingsStore& store, const TraySettings& settings);

// Turning on the start at sign-in turns close to the tray on too: a
// Zentavo started at sign-in is one click from gone otherwise.
TraySettings afterStartAtSignIn(TraySettings settings, bool startsAtSignIn);

}  // namespace zentavo::app
