// The start at sign-in on Linux. An entry is read back as the desktop reads
// it, through GLib's desktop-entry parser (GDesktopAppInfo), so that an
// entry GLib refuses, hides or would run another program with counts as
// off.

#include <gio/gdesktopappinfo.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "app/autostart.h"
#include "services/settings_file.h"

namespace zentavo::app {
namespace {

namespace fs = std::filesystem;

constexpr char kEarlierEntry[] = "zentavo.desktop";

// The XDG Base Directory rule: a relative $XDG_CONFIG_HOME is to be ignored.
base::Result<fs::path> autostartFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path folder;
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    folder = fs::path(home) / ".config";
  } else {
    return std::unexpected(base::Error::plain("no configuration folder"));
  }
  return folder / "autostart";
}

fs::path ownEntry(const fs::path& folder, const SignInEntry& entry) {
  return folder / ("zentavo-" + entry.folderHash + ".desktop");
}

// The Exec line as GLib launches it with no files: each field code
// expanded ("%%" to "%", the others, which stand for files, to nothing),
// then split as a shell would; the first word is the program.
std::string programOfExec(const char* exec) {
  std::string expanded;
  for (const char* c = exec; *c != '\0'; ++c) {
    if (c[0] == '%' && c[1] != '\0') {
      if (c[1] == '%') expanded += '%';
      ++c;
    } else {
      expanded += *c;
    }
  }
  gchar** argv = nullptr;
  std::string program;
  if (g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr) && argv[0] != nullptr) {
    program = argv[0];
  }
  g_strfreev(argv);
  return program;
}

// The program that the entry at `path` starts at sign-in, as GLib reads it:
// empty for none (no file, an entry GLib refuses, among them one whose
// program does not exist, or one that is hidden or turned off).
std::string programRunBy(const fs::path& path) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
  if (info == nullptr) return {};
  std::string program;
  const bool enabled = !g_desktop_app_info_get_is_hidden(info) &&
                       (!g_desktop_app_info_has_key(info, "X-GNOME-Autostart-enabled") ||
                        g_desktop_app_info_get_boolean(info, "X-GNOME-Autostart-enabled"));
  gchar* exec = g_desktop_app_info_get_string(info, "Exec");
  if (enabled && exec != nullptr) program = programOfExec(exec);
  g_free(exec);
  g_object_unref(info);
  return program;
}

bool runsThis(const fs::path& path, const SignInEntry& entry) {
  const std::string program = programRunBy(path);
  return !program.empty() && program == entry.executable.string();
}

base::Status removeEntry(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  if (error) return std::unexpected(base::Error::system(error, "cannot remove the autostart entry"));
  return {};
}

// The earlier single entry goes where it runs this executable: it is this
// copy's, and would otherwise start it a second time or stay on.
base::Status removeEarlierEntry(const fs::path& folder, const SignInEntry& entry) {
  const fs::path earlier = folder / kEarlierEntry;
  return runsThis(earlier, entry) ? removeEntry(earlier) : base::Status();
}

}  // namespace

base::Result<bool> startsAtSignIn(const SignInEntry& entry) {
  const base::Result<fs::path> folder = autostartFolder();
  if (!folder) return std::unexpected(folder.error());
  return runsThis(ownEntry(*folder, entry), entry) || runsThis(*folder / kEarlierEntry, entry);
}

base::Status setStartAtSignIn(bool on, const SignInEntry& entry) {
  const base::Result<fs::path> folder = autostartFolder();
  if (!folder) return std::unexpected(folder.error());
  const fs::path path = ownEntry(*folder, entry);
  if (!on) {
    // The folder's own entry goes whatever it runs: an older name of this
    // folder's executable, say.
    if (base::Status removed = removeEntry(path); !removed) return removed;
    return removeEarlierEntry(*folder, entry);
  }
  const base::Result<std::string> text = autostartDesktopEntry(entry.executable.string());
  if (!text) return std::unexpected(text.error());
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return std::unexpected(base::Error::system(error, "cannot make the autostart folder"));
  // Written aside and renamed over, as the settings are, so that a session
  // starting meanwhile never reads half an entry.
  base::Result<services::PendingSettingsFile> pending =
      services::PendingSettingsFile::prepare(path, *text);
  if (!pending) return std::unexpected(pending.error());
  if (base::Status written = pending->commit(); !written) return written;
  // An entry the desktop would not run is not left to look as if it were
  // on: GLib checks that the Exec line's program exists before it expands
  // "%%", so a program whose path holds "%" cannot be started from one.
  if (!runsThis(path, entry)) {
    (void)removeEntry(path);
    return std::unexpected(base::Error::plain(
        entry.executable.string().find('%') != std::string::npos
            ? "the desktop cannot start a program whose path holds \"%\": move Zentavo to a "
              "folder without one"
            : "the desktop would not start the program from its entry"));
  }
  return removeEarlierEntry(*folder, entry);
}

}  // namespace zentavo::app
