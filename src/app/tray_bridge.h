// The page's messages about the notification-area clock, over the same
// bridge as page_bridge.h (a string of JSON text each way):
//
//   page                                              host's answer
//   {"tray":{"cities":[{"name":"Tokyo","offset":540}, {"tray":"shown"}
//            {"name":"London","offset":0,                or {"tray":"none"}
//             "change":{"at":1774746000000,"offset":60}}],
//            "city":1}}
//   {"setting":"closeToTray"}                         {"setting":"closeToTray","on":false,
//   {"setting":"closeToTray","on":true}                "available":true}
//   {"setting":"hotkey"}                              {"setting":"hotkey","keys":"Ctrl+Alt+Z",
//   {"setting":"hotkey","keys":"Ctrl+Alt+Z"}           "state":"on"}
//   {"setting":"hotkey","keys":""}
//
// "tray" tells what the tray shows: the cities in the page's order, each
// with its name, its offset from UTC in minutes and, where it has one
// coming, the offset's next change (its instant in milliseconds since the
// epoch, and the offset from then on), so that the host keeps the times
// right minute by minute without the page; "city" is the index of the city
// that the icon shows (the first when it is missing or out of range).
// "none" answers a host without a tray on its desktop.
//
// "closeToTray" asks for, or turns on or off, whether closing the window
// only hides it; "available" is false where there is no tray, and then
// close to the tray is not offered and stays off.
//
// "hotkey" asks for, or changes, the global shortcut that shows and hides
// the window: "keys" of "" turns it off. "state" is "on" (registered),
// "off", "taken" (another program holds these keys; the shortcut stays
// chosen and is tried again at the next start), "unavailable" (no global
// shortcut on this desktop, as under Wayland) or "invalid" (text that is
// no shortcut; nothing changes). "keys" tells the shortcut as chosen after
// the message, in the form parseHotkey reads.
//
// A message of any other form is not one of these: it gets no answer here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/tray_text.h"

namespace zentavo::app {

using window::HotkeyState;
using window::TrayView;

struct TrayBridgeActions {
  std::function<bool()> trayAvailable;
  std::function<void(TrayView view)> show;
  std::function<bool()> closeToTray;
  std::function<void(bool on)> setCloseToTray;
  // The chosen shortcut (nothing: off) and its state.
  std::function<std::optional<window::Hotkey>()> hotkey;
  std::function<HotkeyState()> hotkeyState;
  std::function<void(std::optional<window::Hotkey>)> setHotkey;
};

// The view that a "tray" member holds; nothing when it is not sound (a
// city without a name or with an offset that is no whole number of
// minutes within a day).
std::optional<TrayView> trayViewFrom(std::string_view message);

// The answer to `message`, after acting on it; nothing for a message that
// is not one of these.
std::optional<std::string> answerTrayMessage(std::string_view message,
                                             const TrayBridgeActions& actions);

}  // namespace zentavo::app
