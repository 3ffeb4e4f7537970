// UTF-8 <-> UTF-16 for Win32 calls.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace zentavo::os::win32 {

// Fails on invalid UTF-8 and, since Win32 strings end at the first NUL, on
// text that holds U+0000.
base::Result<std::wstring> toUtf16(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::wstring_view utf16);

}  // namespace zentavo::os::win32
