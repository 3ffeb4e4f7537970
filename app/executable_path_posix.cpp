#include <system_error>

#include "app/executable_path.h"

namespace zentavo::app {

Result<std::filesystem::path> executablePath() {
  // The kernel's link names the file that was executed, with every symbolic
  // link of the command resolved.
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(Error::system(ec, "executable path"));
  return path;
}

}  // namespace zentavo::app
