// The full path of the running executable file, as the operating system
// reports it. One implementation per platform.
#pragma once

#include <filesystem>

#include "common/error.h"

namespace zentavo::app {

Result<std::filesystem::path> executablePath();

}  // namespace zentavo::app
