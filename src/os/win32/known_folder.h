// The folders that Windows keeps per user or per machine (CSIDL_APPDATA,
// CSIDL_LOCAL_APPDATA, CSIDL_PROGRAM_FILESX86, ...), through
// SHGetFolderPathW. That procedure is looked up by name (os/win32/
// proc.h) at the first call, so shell32.dll is neither in the executable's
// import table nor loaded at start.
#pragma once

#include <optional>
#include <string>

namespace zentavo::os::win32 {

// The folder's current path, without a trailing separator (as Windows
// gives it), or nothing when Windows cannot say.
std::optional<std::wstring> knownFolder(int csidl);

}  // namespace zentavo::os::win32
