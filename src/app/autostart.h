// Whether Zentavo starts when the user signs in. The state is the system's
// own, read and changed where the desktop looks for it, never a copy in
// settings.json, so that it stays true whatever else changes it (the
// installer, the system's own settings):
// - Windows: the value "Zentavo" under
//   HKCU\Software\Microsoft\Windows\CurrentVersion\Run, the executable's
//   path in double quotes, as the installer writes it (autostart_win32.cpp);
// - Linux: the desktop entry zentavo.desktop in the autostart folder of
//   $XDG_CONFIG_HOME (~/.config where that is unset or not absolute), which
//   runs the executable (autostart_posix.cpp).
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace zentavo::app {

// Whether the entry is there.
base::Result<bool> startsAtSignIn();

// Makes the entry run `executable`, or removes it; removing one that is not
// there succeeds.
base::Status setStartAtSignIn(bool on, const std::filesystem::path& executable);

// The desktop entry that runs `executable` (an absolute path in UTF-8);
// fails for a path that no Exec line can carry (a line break).
base::Result<std::string> autostartDesktopEntry(const std::string& executable);

}  // namespace zentavo::app
