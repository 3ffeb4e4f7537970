/*
 * Converts text by calling the Win32 converter twice, first to measure, then to fill a string of
 * that size. Bad input is an error towards UTF-16, but not towards UTF-8.
 */
#include "os/win32/utf16.h"

#include <windows.h>

namespace zentavo::os::win32 {

base::Result<std::wstring> toUtf16(std::string_view utf8) {
  if (utf8.find('\0') != std::string_view::npos) {
    return std::unexpected(base::Error::plain("text holds U+0000"));
  }
  // The converter treats a zero length as a failure, so empty text must return before it.
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  // With an explicit length no NUL is counted: the two bytes C3 A9 need 1 unit.
  const int needed =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (needed <= 0) {
    return std::unexpected(base::Error::system(
        std::error_code(static_cast<int>(GetLastError()), std::system_category()),
        "invalid UTF-8"));
  }
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), needed);
  return wide;
}

std::string toUtf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int needed =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  // A failed measurement yields an empty string, as there is no error to return.
  std::string narrow(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
  if (needed > 0) {
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), needed, nullptr, nullptr);
  }
  return narrow;
}

}  // namespace zentavo::os::win32
