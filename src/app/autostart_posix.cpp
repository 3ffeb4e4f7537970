#include <cstdlib>
#include <system_error>

#include "app/autostart.h"
#include "services/settings_file.h"

namespace zentavo::app {
namespace {

namespace fs = std::filesystem;

// The XDG Base Directory rule: a relative $XDG_CONFIG_HOME is to be ignored.
base::Result<fs::path> entryPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path folder;
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    folder = fs::path(home) / ".config";
  } else {
    return std::unexpected(base::Error::plain("no configuration folder"));
  }
  return folder / "autostart" / "zentavo.desktop";
}

}  // namespace

base::Result<bool> startsAtSignIn() {
  const base::Result<fs::path> path = entryPath();
  if (!path) return std::unexpected(path.error());
  std::error_code error;
  const fs::file_status status = fs::status(*path, error);
  if (status.type() == fs::file_type::not_found) return false;
  if (error) return std::unexpected(base::Error::system(error, "cannot read the autostart entry"));
  return true;
}

base::Status setStartAtSignIn(bool on, const fs::path& executable) {
  const base::Result<fs::path> path = entryPath();
  if (!path) return std::unexpected(path.error());
  std::error_code error;
  if (!on) {
    fs::remove(*path, error);
    if (error)
      return std::unexpected(base::Error::system(error, "cannot remove the autostart entry"));
    return {};
  }
  const base::Result<std::string> entry = autostartDesktopEntry(executable.string());
  if (!entry) return std::unexpected(entry.error());
  fs::create_directories(path->parent_path(), error);
  if (error) return std::unexpected(base::Error::system(error, "cannot make the autostart folder"));
  // Written aside and renamed over, as the settings are, so that a session
  // starting meanwhile never reads half an entry.
  base::Result<services::PendingSettingsFile> pending =
      services::PendingSettingsFile::prepare(*path, *entry);
  if (!pending) return std::unexpected(pending.error());
  return pending->commit();
}

}  // namespace zentavo::app
