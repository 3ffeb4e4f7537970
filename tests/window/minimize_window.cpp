// Minimizes the top-level window titled argv[1] as a click on its minimize
// box would, for the window tests under Wine, where no window manager
// stands between the test and the window. Exits 1 when there is no such
// window, 2 on a usage error.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: minimize_window TITLE\n", stderr);
    return 2;
  }
  HWND window = FindWindowW(nullptr, argv[1]);
  if (window == nullptr || !IsWindowVisible(window)) return 1;
  return PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0) ? 0 : 1;
}
