// Whether Zentavo starts when the user signs in. The state is the system's
// own, read and changed where the desktop looks for it, never a copy in
// settings.json, so that it stays true whatever else changes it (the
// installer, the system's own settings).
//
// Each application folder has an entry of its own, named from the hash of
// its settings path that names its claim (instance.h), so that copies in
// different folders neither see nor remove each other's:
// - Windows: the value "Zentavo (HASH)" under
//   HKCU\Software\Microsoft\Windows\CurrentVersion\Run, the executable's
//   path in double quotes (autostart_win32.cpp);
// - Linux: the desktop entry zentavo-HASH.desktop in the autostart folder
//   of $XDG_CONFIG_HOME (~/.config where that is unset or not absolute),
//   which runs the executable (autostart_posix.cpp).
// The single entry of earlier versions ("Zentavo", zentavo.desktop), and on
// Windows the installer's (installer/zentavo.nsi, "Zentavo" or "Zentavo
// (…)"), count as this copy's only while they run this very executable:
// then they are read as on, and removed when the user turns the start off
// (or replaced by the folder's own when on).
//
// The state read is what the system will run: an entry is on only where it
// runs this executable (not an old name of it, nor another copy's), and on
// Linux only where GLib reads the entry as valid and not hidden.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace zentavo::app {

// One application folder's entry, and the executable it is to run.
struct SignInEntry {
  std::string folderHash;  // 16 lower-case hexadecimal digits
  std::filesystem::path executable;
};

// The entry of the folder whose settings live at `settings`.
SignInEntry signInEntryFor(const std::filesystem::path& settings,
                           const std::filesystem::path& executable);

// Whether the system will run `entry.executable` at sign-in.
base::Result<bool> startsAtSignIn(const SignInEntry& entry);

// Makes the folder's entry run the executable, or removes it (and the
// earlier single entry where it runs this executable); removing one that is
// not there succeeds.
base::Status setStartAtSignIn(bool on, const SignInEntry& entry);

// The desktop entry that runs `executable` (an absolute path); fails, with
// a message that says why, for a path that no Exec line can carry: a line
// break, or bytes that are not UTF-8, which a desktop entry must be.
base::Result<std::string> autostartDesktopEntry(const std::string& executable);

}  // namespace zentavo::app
