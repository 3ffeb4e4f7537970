#include <system_error>

#include "os/executable_path.h"

namespace zentavo::os {

base::Result<std::filesystem::path> executablePath() {
  // The kernel's link names the file that was executed, with every symbolic
  // link of the command resolved.
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(base::Error::system(ec, "executable path"));
  return path;
}

}  // namespace zentavo::os
