// The notification-area clock's icon: a city's "HH:MM" drawn at run time
// as the hours over the minutes, filling a square of the small icon size,
// in the taskbar's colours (white on a dark taskbar, black on a light one)
// over a transparent ground.
//
// GDI draws text into the colour channels only and leaves alpha at 0, so
// the text is drawn in the taskbar's colours on an opaque ground of the
// other colour into a 32-bit DIB section, and each pixel's coverage (how
// far it is from the ground) becomes its alpha, set by hand, with the
// colour premultiplied by it, as icons want.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace zentavo::window::win32 {

// Where the two lines go: the font's height in pixels (as LOGFONT's
// negative lfHeight) and each line's centre.
struct ClockIconLayout {
  int fontHeight = 0;
  int centreX = 0;
  int hoursCentreY = 0;
  int minutesCentreY = 0;
};
ClockIconLayout clockIconLayout(int size);

// The bold face the clock is drawn in, `height` pixels high (Segoe UI, or
// Tahoma where Windows has no Segoe UI, as under Wine); the caller
// deletes it.
HFONT clockIconFont(int height);

// A square of premultiplied BGRA pixels, top row first.
struct IconPixels {
  int size = 0;
  std::vector<std::uint32_t> bgra;
};

// The icon's pixels for `clock` ("HH:MM") at `size` pixels; empty pixels
// where GDI could not draw.
IconPixels drawClockPixels(std::string_view clock, int size, bool lightTaskbar);

// An icon of `pixels`, which the caller destroys (DestroyIcon); null where
// it cannot be made.
HICON makeIcon(const IconPixels& pixels);

// The small icon's size at `dpi` (GetSystemMetricsForDpi, looked up since
// Windows before 1607 lacks it; GetSystemMetrics there).
int smallIconSize(int dpi);

// Whether the taskbar is light now (SystemUsesLightTheme).
bool lightTaskbarNow();

}  // namespace zentavo::window::win32
