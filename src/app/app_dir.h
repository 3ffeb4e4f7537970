// The application folder: the folder whose `web` and `assets` the host
// serves and whose `settings.json` keeps the page's settings.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace zentavo::app {

// True when entries named "web" and "assets" both exist in `folder`. Only
// existence counts (the status query follows symbolic links), so a plain
// file of either name qualifies; any failure of the query counts as absent.
bool isAppDir(const std::filesystem::path& folder);

// The application folder for an executable in `exeFolder`: that folder if
// it qualifies, else `workingDir` if it qualifies, else `exeFolder`, so that
// the missing entry is reported inside the executable's folder.
// `workingDir`'s error is returned only when the working directory had to
// be consulted.
base::Result<std::filesystem::path> resolveBaseDir(
    const std::filesystem::path& exeFolder, const base::Result<std::filesystem::path>& workingDir);

// The same for the running executable and the process's working directory.
// Fails when the executable's path or the working directory cannot be
// obtained.
base::Result<std::filesystem::path> resolveBaseDir();

// The three paths derived from the application folder, in clean form with
// the platform's separator. Built once at start and never changed.
struct AppPaths {
  std::filesystem::path web;       // <folder>/web
  std::filesystem::path assets;    // <folder>/assets
  std::filesystem::path settings;  // <folder>/settings.json
};

AppPaths appPaths(const std::filesystem::path& folder);

// True when the status query of `path` (following symbolic links) succeeds.
bool entryExists(const std::filesystem::path& path);

// `path` as UTF-8, the form in which paths reach log lines.
std::string utf8(const std::filesystem::path& path);

}  // namespace zentavo::app
