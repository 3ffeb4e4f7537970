#include "window/dpi_scale.h"

#include <cstdint>
#include <limits>

namespace zentavo::window {
namespace {

int usableDpi(int dpi) { return dpi > 0 ? dpi : kBaseDpi; }

// The product is formed in 64 bits so that absurd inputs clamp rather than
// overflow; for every size a window can have, the result equals the 32-bit one.
int clampToInt(std::int64_t wide) {
  if (wide > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (wide < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(wide);
}

int mulDiv(int value, int numerator, int denominator) {
  return clampToInt(static_cast<std::int64_t>(value) * numerator / denominator);
}

// The quotient rounded toward minus infinity; `denominator` is positive.
std::int64_t floorDiv(std::int64_t numerator, std::int64_t denominator) {
  const std::int64_t q = numerator / denominator;
  return (numerator % denominator != 0 && numerator < 0) ? q - 1 : q;
}

}  // namespace

int scaleForDpi(int logical, int dpi) { return mulDiv(logical, usableDpi(dpi), kBaseDpi); }

int rescaleForDpi(int size, int oldDpi, int newDpi) {
  return mulDiv(size, usableDpi(newDpi), usableDpi(oldDpi));
}

int toPhysical(int logical, int dpi) {
  return clampToInt(floorDiv(static_cast<std::int64_t>(logical) * usableDpi(dpi), kBaseDpi));
}

int toLogical(int physical, int dpi) {
  // ceil(a / b) = -floor(-a / b)
  return clampToInt(-floorDiv(-static_cast<std::int64_t>(physical) * kBaseDpi, usableDpi(dpi)));
}

}  // namespace zentavo::window
