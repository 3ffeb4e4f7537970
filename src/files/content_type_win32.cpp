#include <windows.h>

#include <string>

#include "os/win32/utf16.h"
#include "files/content_type.h"

namespace zentavo::files {

void addSystemContentTypes(ContentTypeTable& table) {
  // Every ".ext" key directly under HKEY_CLASSES_ROOT with a string value
  // "Content Type". Failures only leave rows out.
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(std::size(name));
    const LONG status = RegEnumKeyExW(HKEY_CLASSES_ROOT, index, name, &nameLength, nullptr, nullptr,
                                      nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;  // longer than any extension worth a row
    if (status != ERROR_SUCCESS) break;
    if (nameLength < 2 || name[0] != L'.') continue;

    wchar_t value[256];
    DWORD valueBytes = sizeof value;
    if (RegGetValueW(HKEY_CLASSES_ROOT, name, L"Content Type", RRF_RT_REG_SZ, nullptr, value,
                     &valueBytes) != ERROR_SUCCESS) {
      continue;
    }
    const std::size_t valueLength = valueBytes / sizeof(wchar_t);
    std::wstring_view type(value, valueLength);
    while (!type.empty() && type.back() == L'\0') type.remove_suffix(1);
    table.addSystemRow(os::win32::toUtf8(std::wstring_view(name, nameLength)),
                       os::win32::toUtf8(type));
  }
}

}  // namespace zentavo::files
