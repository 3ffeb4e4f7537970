/*
 * Asks shell32 for a folder's path, giving nullopt when the procedure is missing or fails.
 */
#include "os/win32/known_folder.h"

#include <windows.h>
#include <shlobj.h>

#include "os/win32/proc.h"

namespace zentavo::os::win32 {

std::optional<std::wstring> knownFolder(int csidl) {
  static auto* const getFolderPath =
      procedure<decltype(SHGetFolderPathW)>(L"shell32.dll", "SHGetFolderPathW");
  // SHGetFolderPathW takes no buffer size and expects room for MAX_PATH characters.
  wchar_t path[MAX_PATH];
  if (getFolderPath == nullptr ||
      FAILED(getFolderPath(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) {
    return std::nullopt;
  }
  return std::wstring(path);
}

}  // namespace zentavo::os::win32
