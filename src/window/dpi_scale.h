// Logical-to-physical pixel arithmetic for the Win32 window, kept apart from
// the shell so that both builds test it.
#pragma once

namespace zentavo::window {

// The DPI at which one logical pixel is one physical pixel.
inline constexpr int kBaseDpi = 96;

// `logical` pixels at `dpi`: logical * dpi / 96, the division truncating
// toward zero as 32-bit integer arithmetic does. A non-positive DPI (one
// that could not be read) counts as 96. Results beyond the int range are
// clamped instead of overflowing.
int scaleForDpi(int logical, int dpi);

// A physical length measured at `oldDpi`, carried to `newDpi` with the same
// logical length: size * newDpi / oldDpi, same truncation and clamping.
int rescaleForDpi(int size, int oldDpi, int newDpi);

// A remembered place carried between logical and physical pixels:
// toPhysical rounds down and toLogical rounds up (negative coordinates, left
// of or above the primary monitor, included), so that a value taken to
// physical pixels and back is unchanged at every DPI of 96 or more, and a
// window restored at each start never creeps by a pixel. Same fallback for
// an unreadable DPI, same clamping.
int toPhysical(int logical, int dpi);
int toLogical(int physical, int dpi);

}  // namespace zentavo::window
