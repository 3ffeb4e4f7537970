#include "os/executable_path.h"

#include "os/win32/module_path.h"

namespace zentavo::os {

base::Result<std::filesystem::path> executablePath() {
  auto path = win32::executablePath();
  if (!path) return std::unexpected(std::move(path.error()));
  return std::filesystem::path(std::move(*path));
}

}  // namespace zentavo::os
