#include "window/dpi_scale.h"

#include <cstdint>
#include <limits>

namespace zentavo::window {
namespace {

int usableDpi(int dpi) { return dpi > 0 ? dpi : kBaseDpi; }

// The product is formed in 64 bits so that absurd inputs clamp rather than
// overflow; for every size a window can have, the result equals the 32-bit one.
int mulDiv(int value, int numerator, int denominator) {
  const std::int64_t wide = static_cast<std::int64_t>(value) * numerator / denominator;
  if (wide > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (wide < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(wide);
}

}  // namespace

int scaleForDpi(int logical, int dpi) { return mulDiv(logical, usableDpi(dpi), kBaseDpi); }

int rescaleForDpi(int size, int oldDpi, int newDpi) {
  return mulDiv(size, usableDpi(newDpi), usableDpi(oldDpi));
}

}  // namespace zentavo::window
