// The full path of the running executable file, as Windows reports it.
#pragma once

#include <string>

#include "base/error.h"

namespace zentavo::os::win32 {

// Fails with the system's error when Windows cannot say (or the path does
// not fit the longest path Windows allows).
base::Result<std::wstring> executablePath();

// The folder that holds the executable, without a trailing separator
// unless it is a drive's root ("C:\\"), where "C:" would name the drive's
// current directory instead.
base::Result<std::wstring> executableFolder();

}  // namespace zentavo::os::win32
