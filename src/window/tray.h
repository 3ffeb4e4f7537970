// The notification-area clock: an icon beside the system's clock that shows
// one city's time, a tooltip or label with the cities, a menu, the one-time
// notice, and the global shortcut that shows and hides the window. CMake
// picks one implementation: win32/tray_win32.cpp (Shell_NotifyIconW,
// RegisterHotKey) or gtk/tray_gtk.cpp (a StatusNotifierItem through
// libayatana-appindicator3, loaded at run time; XGrabKey under X11).
//
// Every operation runs on the main thread, and the commands are called
// there, from the event loop. The icon is redrawn when the minute changes,
// not more often.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "window/tray_text.h"

namespace zentavo::window {

class Tray;

// What the menu ticks.
struct TrayMenuState {
  bool keepOnTop = false;
  bool startAtSignIn = false;
};

// What the tray's clicks, menu and shortcut ask for.
struct TrayCommands {
  std::function<void()> toggleWindow;  // a left click, the shortcut
  std::function<void()> showWindow;    // "Show Zentavo"
  std::function<void()> toggleKeepOnTop;
  std::function<void()> toggleStartAtSignIn;
  std::function<void()> quit;
  std::function<TrayMenuState()> menuState;
};

// The menu's commands, in the menu's order; "Quit" after a separator.
inline constexpr std::string_view kShowCommand = "Show Zentavo";
inline constexpr std::string_view kKeepOnTopCommand = "Keep on top";
inline constexpr std::string_view kStartAtSignInCommand = "Start when I sign in";
inline constexpr std::string_view kQuitCommand = "Quit";

// The one-time notice of the first close that only hides the window.
inline constexpr std::string_view kHiddenNoticeTitle = "Zentavo is still running";
inline constexpr std::string_view kHiddenNoticeText =
    "Zentavo keeps running in the notification area. Click its clock to open it again, "
    "or right-click the clock and choose Quit to end it.";

// Puts the icon in the notification area, with the program icon until the
// first showInTray. Fails only where no part of the tray can be made.
base::Result<Tray*> createTray(TrayCommands commands);

// Whether this desktop shows the icon: false on a Linux desktop without a
// StatusNotifierItem host or without the library, where close to the tray
// is then not offered.
bool trayAvailable(const Tray& tray);

// Shows `view`: the icon city's time on the icon (or as the label), the
// cities in the tooltip, from now on and at every minute's turn.
void showInTray(Tray& tray, TrayView view);

// The notice beside the icon, once.
void showTrayNotice(Tray& tray, std::string_view title, std::string_view text);

// Makes `hotkey` the global shortcut (nothing: none), giving up the one
// before; tells what became of it.
HotkeyState setTrayHotkey(Tray& tray, std::optional<Hotkey> hotkey);

// Removes the icon and gives up the shortcut.
void destroyTray(Tray* tray);

}  // namespace zentavo::window
