// Unpredictable bytes from the operating system's generator: getrandom on
// Linux, BCryptGenRandom on Windows (which Asio's image links already).
//
// The C++ library's std::random_device reaches the same generators, but on
// mingw-w64 through a C runtime stub that puts procedures the host must look
// up by name into the executable's import table.
#pragma once

#include <span>

#include "common/error.h"

namespace zentavo {

// Fills `bytes`; an error when the system's generator fails.
Status fillRandom(std::span<unsigned char> bytes);

}  // namespace zentavo
