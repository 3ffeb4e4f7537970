// The DPI that the Win32 shell sizes its window for, and its frame at a DPI.
#pragma once

#include <windows.h>

namespace zentavo::window::win32 {

using GetDpiForWindowFn = UINT WINAPI(HWND);

// The window's DPI as `getDpiForWindow` reads it, or 96 (kBaseDpi) where
// it cannot be read: where Windows lacks the procedure (`getDpiForWindow`
// null; before Windows 10 version 1607), or where it answers 0. Never the
// screen's DPI, which is no window's in particular: a window whose DPI
// cannot be read is sized with one physical pixel per logical pixel.
int windowDpi(HWND window, GetDpiForWindowFn* getDpiForWindow);

// The same with the system's GetDpiForWindow, looked up by name at the
// first call since older Windows lacks it.
int windowDpi(HWND window);

// The outer size of `window` (its frame, with its styles) around a client
// area of `width` x `height` physical pixels at `dpi`.
SIZE outerSize(HWND window, int width, int height, int dpi);

}  // namespace zentavo::window::win32
