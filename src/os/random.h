// Unpredictable bytes from the operating system's generator: getrandom on
// Linux, BCryptGenRandom on Windows (which Asio's image links already).
//
// The one source of randomness of the host: its multipart boundaries, and
// on Windows the C runtime's rand_s (app/crt_rand_s_win32.cpp).
#pragma once

#include <span>

#include "base/error.h"

namespace zentavo::os {

// Fills `bytes`; an error when the system's generator fails.
base::Status fillRandom(std::span<unsigned char> bytes);

}  // namespace zentavo::os
