// Unpredictable bytes from the operating system's generator: getrandom on
// Linux, BCryptGenRandom on Windows (which Asio's image links already).
//
// The one source of randomness of the host: its multipart boundaries, and
// on Windows the C runtime's rand_s (app/crt_rand_s_win32.cpp).
#pragma once

#include <span>

#include "common/error.h"

namespace zentavo {

// Fills `bytes`; an error when the system's generator fails.
Status fillRandom(std::span<unsigned char> bytes);

}  // namespace zentavo
