#include "os/random.h"

#include <windows.h>
#include <bcrypt.h>

#include <limits>
#include <system_error>

namespace zentavo::os {

base::Status fillRandom(std::span<unsigned char> bytes) {
  // One call takes at most a ULONG's worth; callers ask for a few bytes.
  if (bytes.size() > std::numeric_limits<ULONG>::max()) {
    return std::unexpected(base::Error::plain("BCryptGenRandom: request too large"));
  }
  const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    return std::unexpected(base::Error::system(
        std::error_code(static_cast<int>(status), std::system_category()), "BCryptGenRandom"));
  }
  return {};
}

}  // namespace zentavo::os
