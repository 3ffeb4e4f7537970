// The full path of the running executable file, as Windows reports it.
#pragma once

#include <string>

#include "common/error.h"

namespace zentavo::win32 {

// Fails with the system's error when Windows cannot say (or the path does
// not fit the longest path Windows allows).
Result<std::wstring> executablePath();

// The folder that holds the executable, without a trailing separator
// unless it is a drive's root ("C:\\"), where "C:" would name the drive's
// current directory instead.
Result<std::wstring> executableFolder();

}  // namespace zentavo::win32
