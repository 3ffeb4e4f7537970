// The full path of the running executable file, as the operating system
// reports it. One implementation per platform.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace zentavo::os {

base::Result<std::filesystem::path> executablePath();

}  // namespace zentavo::os
