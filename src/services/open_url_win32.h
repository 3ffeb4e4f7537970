// The opener on Windows, which openURLInBrowser calls there.
#pragma once

#include <string_view>

#include "base/error.h"

namespace zentavo::services {

// ShellExecuteW(null, "open", url, null, null, SW_SHOWNORMAL), the procedure
// looked up by name in shell32.dll. A result above 32 is success; otherwise
// the error carries the thread's last error when it is not zero, else
// "ShellExecuteW failed with code N" with the result as N.
base::Status openURLWindows(std::string_view url);

}  // namespace zentavo::services
