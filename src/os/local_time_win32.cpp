#include <ctime>

#include "os/log.h"

namespace zentavo::os {

// msvcrt's _localtime64 keeps its result per thread, so it is as safe here
// as localtime_s. mingw-w64 reaches localtime_s through a stub that looks
// it up with GetModuleHandleW, which would put that procedure into the
// executable's import table; the host looks it up by name instead.
std::tm localTime(std::time_t when) {
  const __time64_t when64 = when;
  const std::tm* local = _localtime64(&when64);
  return local != nullptr ? *local : std::tm{};
}

}  // namespace zentavo::os
