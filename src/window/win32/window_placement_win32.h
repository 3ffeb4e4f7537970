// The Win32 window's place: read in logical pixels at close, and the
// physical frame in which a remembered (or first) placement is shown, kept
// on a screen. Every monitor has its own DPI here, so a logical position is
// carried to pixels at the DPI of the monitor it falls on.
#pragma once

#include <windows.h>

#include <vector>

#include "window/placement.h"

namespace zentavo::window::win32 {

// The monitors as Windows lays them out, in physical pixels, each with its
// effective DPI (96 where it cannot be read).
std::vector<Monitor> displayMonitors();

// The frame, in physical pixels, in which `window` shows `placement`; with
// no position, around the window's current top-left corner (the system's
// default position). Moved and shrunk into the work area of the monitor it
// overlaps most, or of the primary one.
RECT frameFor(HWND window, const Placement& placement, const std::vector<Monitor>& monitors);

// The window's normal place, in logical pixels at its DPI, and whether it is
// maximized (also when it is minimized from maximized).
Placement readPlacement(HWND window, int dpi);

}  // namespace zentavo::window::win32
