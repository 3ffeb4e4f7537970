#include "os/win32/module_path.h"

#include <windows.h>

#include <system_error>

namespace zentavo::os::win32 {
namespace {

base::Error pathError(DWORD code) {
  return base::Error::system(std::error_code(static_cast<int>(code), std::system_category()),
                             "executable path");
}

}  // namespace

base::Result<std::wstring> executablePath() {
  // GetModuleFileNameW truncates silently when the buffer is short, so grow
  // it until the path and its NUL fit (long paths reach 32767 characters).
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (n == 0) return std::unexpected(pathError(GetLastError()));
    if (n < size) {
      buffer.resize(n);
      return buffer;
    }
    if (buffer.size() >= 32768) return std::unexpected(pathError(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(buffer.size() * 2);
  }
}

base::Result<std::wstring> executableFolder() {
  auto path = executablePath();
  if (!path) return path;
  const auto slash = path->find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::unexpected(pathError(ERROR_BAD_PATHNAME));
  const bool driveRoot = slash == 2 && (*path)[1] == L':';
  path->resize(driveRoot ? slash + 1 : slash);
  return path;
}

}  // namespace zentavo::os::win32
