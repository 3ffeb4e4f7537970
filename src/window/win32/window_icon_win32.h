// The Win32 icon step with its five procedures supplied by a table, so that
// a test can see which of them run, in what order and with what arguments.
#pragma once

#include <windows.h>
#include <shellapi.h>

namespace zentavo::window::win32 {

// The procedures of the icon step. `decltype` of the SDK's declarations
// names their types without importing them.
struct IconProcedures {
  decltype(&GetModuleHandleW) getModuleHandle;
  decltype(&LoadImageW) loadImage;
  decltype(&ExtractIconW) extractIcon;
  decltype(&SetClassLongPtrW) setClassLongPtr;
  decltype(&SendMessageW) sendMessage;
};

// The system's procedures. Each is looked up by name in its library
// (kernel32, user32, shell32) at its own first call, so shell32 is loaded
// only when the fallback runs; one that cannot be found acts as a call that
// failed (0).
const IconProcedures& systemIconProcedures();

// The icon step on `window`: with a null handle nothing is called at all.
// Otherwise loads icon group 1 of the executable (LoadImageW, falling back
// to ExtractIconW with an empty file name), refuses the handles 0 and 1,
// and sets the one handle as the class's large and small icon and then the
// window's small and large icon, in that order. The handle is never
// destroyed: it stays the class's and the window's until the process ends.
void applyIcon(HWND window, const IconProcedures& procedures);

}  // namespace zentavo::window::win32
