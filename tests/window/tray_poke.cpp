// Pokes the running host's notification-area clock from another process,
// as Explorer and the user would, for the tray tests under Wine (where no
// notification area shows the icon). Prints what it found on one line.
//
//   tray_poke visible          "1" or "0": whether the host's window shows
//   tray_poke select           a left click on the icon (NIN_SELECT)
//   tray_poke taskbar-created  Explorer's broadcast after a restart
//   tray_poke close            a click on the window's close box
//   tray_poke menu-quit        a right click, then Up and Enter: Quit
//   tray_poke hotkey           "free" or "taken": whether Ctrl+Alt+Z is held
//   tray_poke hold-hotkey MS   holds Ctrl+Alt+Z for MS milliseconds
//
// Exits 1 when the host's windows are not there, 2 on a usage error.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cstdlib>

namespace {

// As the tray declares them (window/win32/tray_win32.h).
constexpr UINT kTrayCallbackMessage = WM_APP + 7;
constexpr UINT kTrayIconId = 1;
constexpr UINT kNinSelect = WM_USER;
constexpr UINT kModNoRepeat = 0x4000;

HWND tray() { return FindWindowW(L"ZentavoTray", nullptr); }
HWND window() { return FindWindowW(L"ZentavoWindow", nullptr); }

int print(const char* text) {
  std::puts(text);
  std::fflush(stdout);
  return 0;
}

bool holdHotkey(HWND owner) {
  return RegisterHotKey(owner, 1, MOD_CONTROL | MOD_ALT | kModNoRepeat, 'Z') != FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const wchar_t* command = argv[1];
  if (std::wcscmp(command, L"hotkey") == 0 || std::wcscmp(command, L"hold-hotkey") == 0) {
    HWND owner = CreateWindowExW(0, L"STATIC", L"poke", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 nullptr, nullptr);
    if (!holdHotkey(owner)) return print(GetLastError() == 1409 ? "taken" : "refused");
    if (std::wcscmp(command, L"hotkey") == 0) return print("free");
    print("held");
    Sleep(argc > 2 ? static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) : 60000);
    return 0;
  }
  if (std::wcscmp(command, L"taskbar-created") == 0) {
    SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0,
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    return print("ok");
  }
  if (std::wcscmp(command, L"visible") == 0) {
    if (window() == nullptr) return 1;
    return print(IsWindowVisible(window()) ? "1" : "0");
  }
  if (std::wcscmp(command, L"close") == 0) {
    if (window() == nullptr) return 1;
    PostMessageW(window(), WM_CLOSE, 0, 0);
    return print("ok");
  }
  if (tray() == nullptr) return 1;
  if (std::wcscmp(command, L"select") == 0) {
    // The click's process may hand the foreground on, as Explorer does.
    AllowSetForegroundWindow(ASFW_ANY);
    SendMessageW(tray(), kTrayCallbackMessage, 0, MAKELPARAM(kNinSelect, kTrayIconId));
    return print("ok");
  }
  if (std::wcscmp(command, L"menu-quit") == 0) {
    // Queued behind the click, so the menu's own loop reads them.
    PostMessageW(tray(), kTrayCallbackMessage, MAKEWPARAM(100, 100),
                 MAKELPARAM(WM_CONTEXTMENU, kTrayIconId));
    PostMessageW(tray(), WM_KEYDOWN, VK_UP, 0);
    PostMessageW(tray(), WM_KEYDOWN, VK_RETURN, 0);
    return print("ok");
  }
  return 2;
}
