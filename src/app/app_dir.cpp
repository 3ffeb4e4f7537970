#include "app/app_dir.h"

#include <string>
#include <system_error>

#include "os/executable_path.h"

namespace zentavo::app {

bool entryExists(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

bool isAppDir(const std::filesystem::path& folder) {
  return entryExists(folder / "web") && entryExists(folder / "assets");
}

base::Result<std::filesystem::path> resolveBaseDir(
    const std::filesystem::path& exeFolder, const base::Result<std::filesystem::path>& workingDir) {
  if (isAppDir(exeFolder)) return exeFolder;
  if (!workingDir) return std::unexpected(workingDir.error());
  if (isAppDir(*workingDir)) return *workingDir;
  return exeFolder;
}

base::Result<std::filesystem::path> resolveBaseDir() {
  base::Result<std::filesystem::path> exe = os::executablePath();
  if (!exe) return std::unexpected(exe.error());
  // Asked for up front, but its failure matters only when the executable's
  // folder does not qualify.
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  base::Result<std::filesystem::path> workingDir =
      ec ? base::Result<std::filesystem::path>(
               std::unexpected(base::Error::system(ec, "working directory")))
         : base::Result<std::filesystem::path>(std::move(cwd));
  return resolveBaseDir(exe->parent_path(), workingDir);
}

AppPaths appPaths(const std::filesystem::path& folder) {
  return AppPaths{
      (folder / "web").lexically_normal(),
      (folder / "assets").lexically_normal(),
      (folder / "settings.json").lexically_normal(),
  };
}

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace zentavo::app
