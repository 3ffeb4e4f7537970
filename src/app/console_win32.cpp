#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "app/console.h"
#include "os/win32/proc.h"

namespace zentavo::app {

// Looked up by name so that none of the three lands in the import table;
// results are ignored, since nothing depends on them.
void hideConsole() {
  // Runs before anything is logged: log lines end in a bare line feed,
  // which the C runtime's text mode would write as CR LF.
  _setmode(_fileno(stderr), _O_BINARY);

  static auto* const getConsoleWindow =
      os::win32::procedure<decltype(GetConsoleWindow)>(L"kernel32.dll", "GetConsoleWindow");
  if (getConsoleWindow == nullptr) return;
  HWND console = getConsoleWindow();
  if (console == nullptr) return;  // started without a console

  static auto* const showWindow =
      os::win32::procedure<decltype(ShowWindow)>(L"user32.dll", "ShowWindow");
  static auto* const freeConsole =
      os::win32::procedure<decltype(FreeConsole)>(L"kernel32.dll", "FreeConsole");
  if (showWindow != nullptr) showWindow(console, SW_HIDE);
  if (freeConsole != nullptr) freeConsole();
}

}  // namespace zentavo::app
