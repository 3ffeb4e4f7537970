#include <windows.h>

#include <string>
#include <system_error>

#include "app/executable_path.h"

namespace zentavo::app {

Result<std::filesystem::path> executablePath() {
  // GetModuleFileNameW truncates silently when the buffer is short, so grow
  // it until the path and its NUL fit (long paths reach 32767 characters).
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (n == 0) {
      const std::error_code ec(static_cast<int>(GetLastError()), std::system_category());
      return std::unexpected(Error::system(ec, "executable path"));
    }
    if (n < size) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) {
      const std::error_code ec(ERROR_INSUFFICIENT_BUFFER, std::system_category());
      return std::unexpected(Error::system(ec, "executable path"));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace zentavo::app
