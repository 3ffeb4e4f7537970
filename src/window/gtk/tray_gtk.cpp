// The tray on Linux. This build has no notification-area icon and no
// global shortcut: the tray is unavailable, so close to the tray is not
// offered, and the shortcut reads as unavailable.
#include "window/tray.h"

namespace zentavo::window {

class Tray {};

base::Result<Tray*> createTray(TrayCommands) { return new Tray(); }

bool trayAvailable(const Tray&) { return false; }

void showInTray(Tray&, TrayView) {}

void showTrayNotice(Tray&, std::string_view, std::string_view) {}

HotkeyState setTrayHotkey(Tray&, std::optional<Hotkey> hotkey) {
  return hotkey ? HotkeyState::unavailable : HotkeyState::off;
}

void destroyTray(Tray* tray) { delete tray; }

}  // namespace zentavo::window
