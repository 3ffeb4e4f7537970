// The Win32 tray with the system procedures it calls supplied by a table,
// so that a test can see what reaches the shell (Shell_NotifyIconW and the
// NOTIFYICONDATAW it is given), the menu (TrackPopupMenuEx) and the
// shortcut (RegisterHotKey), and answer as the system would.
//
// The icon belongs to a hidden top-level window of its own ("ZentavoTray"),
// which is identified with its id (1) and not by a GUID: a GUID ties the
// icon to the executable's path, and the portable copy runs from any
// folder. Top-level and not message-only, so that it hears the
// "TaskbarCreated" broadcast of a restarted Explorer, and adds the icon
// again then. Every NIM_ADD is followed by NIM_SETVERSION with
// NOTIFYICON_VERSION_4; an NIM_ADD that fails (the icon is still there)
// becomes an NIM_MODIFY.
#pragma once

#include <windows.h>

#include <cstddef>

#include "base/error.h"
#include "window/tray.h"

namespace zentavo::window::win32 {

// NOTIFYICONDATAW as Windows Vista and later read it, declared here so that
// its size does not hang on the SDK's version macros.
struct NotifyIconData {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  UINT uVersion;  // the union with uTimeout
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  GUID guidItem;
  HICON hBalloonIcon;
};
static_assert(sizeof(void*) != 8 || sizeof(NotifyIconData) == 976,
              "NOTIFYICONDATAW is 976 bytes on x64");

inline constexpr DWORD kNimAdd = 0;
inline constexpr DWORD kNimModify = 1;
inline constexpr DWORD kNimDelete = 2;
inline constexpr DWORD kNimSetVersion = 4;
inline constexpr UINT kNifMessage = 0x01;
inline constexpr UINT kNifIcon = 0x02;
inline constexpr UINT kNifTip = 0x04;
inline constexpr UINT kNifInfo = 0x10;
inline constexpr UINT kNifShowTip = 0x80;
inline constexpr UINT kNotifyIconVersion4 = 4;
inline constexpr UINT kNinSelect = WM_USER;
inline constexpr UINT kNinKeySelect = WM_USER + 1;
inline constexpr DWORD kNiifInfo = 0x01;
inline constexpr DWORD kNiifRespectQuietTime = 0x80;
inline constexpr UINT kModNoRepeat = 0x4000;

// The icon's id beside its window, and the message its events come in
// (version 4: the event in LOWORD(lParam), the anchor point in wParam).
inline constexpr UINT kTrayIconId = 1;
inline constexpr UINT kTrayCallbackMessage = WM_APP + 7;
inline constexpr int kTrayHotkeyId = 1;
inline constexpr wchar_t kTrayWindowClass[] = L"ZentavoTray";

// The menu's command ids, in the menu's order.
enum TrayCommandId : UINT { kShowId = 1, kKeepOnTopId, kStartAtSignInId, kQuitId };

using ShellNotifyIconFn = BOOL WINAPI(DWORD, NotifyIconData*);

struct TrayProcedures {
  ShellNotifyIconFn* shellNotifyIcon;
  decltype(&TrackPopupMenuEx) trackPopupMenuEx;
  decltype(&SetForegroundWindow) setForegroundWindow;
  decltype(&RegisterHotKey) registerHotKey;
  decltype(&UnregisterHotKey) unregisterHotKey;
};

// The system's: Shell_NotifyIconW looked up in shell32 at its first call,
// so that shell32.dll is not loaded at start.
const TrayProcedures& systemTrayProcedures();

// `procedures` outlives the tray.
base::Result<Tray*> createTray(TrayCommands commands, const TrayProcedures& procedures);

// The tray's own window, which its events reach.
HWND trayWindow(const Tray& tray);

// The virtual-key code and MOD_ flags of `hotkey` (with MOD_NOREPEAT).
struct HotkeyKeys {
  UINT modifiers;
  UINT key;
};
HotkeyKeys hotkeyKeys(const Hotkey& hotkey);

}  // namespace zentavo::window::win32
