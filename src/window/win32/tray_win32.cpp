#include "window/win32/tray_win32.h"

#include <windowsx.h>

#include <cwchar>
#include <memory>
#include <string>
#include <utility>

#include "os/win32/proc.h"
#include "os/win32/utf16.h"
#include "window/win32/tray_icon_win32.h"
#include "window/win32/window_dpi_win32.h"
#include "window/win32/window_icon_win32.h"

namespace zentavo::window {

class Tray {
 public:
  TrayCommands commands;
  const win32::TrayProcedures* procedures = nullptr;
  HWND hwnd = nullptr;
  UINT taskbarCreated = 0;
  std::optional<TrayView> view;
  std::int64_t drawnMinute = -1;
  bool light = false;
  bool hotkeyRegistered = false;
};

namespace {

using namespace win32;

constexpr UINT_PTR kMinuteTimer = 1;
// Timers may fire a little early; the slack keeps a redraw from landing
// just before the minute it is meant for.
constexpr int kTimerSlackMs = 50;

BOOL WINAPI shellNotifyIcon(DWORD message, NotifyIconData* data) {
  static auto* const procedure =
      os::win32::procedure<ShellNotifyIconFn>(L"shell32.dll", "Shell_NotifyIconW");
  return procedure != nullptr ? procedure(message, data) : FALSE;
}

constexpr TrayProcedures kSystemProcedures{shellNotifyIcon, TrackPopupMenuEx, SetForegroundWindow,
                                           RegisterHotKey, UnregisterHotKey};

UnixMs nowMs() {
  FILETIME time{};
  GetSystemTimeAsFileTime(&time);
  const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  // 100-ns ticks since 1601, to milliseconds since 1970.
  return static_cast<UnixMs>(ticks / 10'000) - 11'644'473'600'000;
}

template <std::size_t N>
void copyText(WCHAR (&to)[N], std::string_view utf8) {
  const auto wide = os::win32::toUtf16(utf8);
  const std::wstring text = wide ? *wide : std::wstring();
  const std::size_t n = std::min(text.size(), N - 1);
  std::wmemcpy(to, text.data(), n);
  to[n] = 0;
}

NotifyIconData iconData(const Tray& tray) {
  NotifyIconData data{};
  data.cbSize = sizeof data;
  data.hWnd = tray.hwnd;
  data.uID = kTrayIconId;
  return data;
}

// The program icon, as the window's icon step loads it.
HICON programIcon(int size) {
  const IconProcedures& icons = systemIconProcedures();
  HMODULE module = icons.getModuleHandle(nullptr);
  if (module == nullptr) return nullptr;
  return static_cast<HICON>(
      icons.loadImage(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
}

// The icon and tooltip for now: the icon city's time, or the program icon
// before the page has told what to show. The caller destroys the icon.
NotifyIconData currentData(Tray& tray) {
  NotifyIconData data = iconData(tray);
  data.uFlags = kNifMessage | kNifIcon | kNifTip | kNifShowTip;
  data.uCallbackMessage = kTrayCallbackMessage;
  const int size = smallIconSize(windowDpi(tray.hwnd));
  const UnixMs now = nowMs();
  if (tray.view && !tray.view->cities.empty()) {
    const TrayCity& city = tray.view->cities[std::min(tray.view->iconCity,
                                                      tray.view->cities.size() - 1)];
    data.hIcon = makeIcon(drawClockPixels(clockText(city, now), size, tray.light));
    copyText(data.szTip, trayTooltip(tray.view->cities, now));
  } else {
    data.hIcon = programIcon(size);
    copyText(data.szTip, "Zentavo");
  }
  if (data.hIcon == nullptr) data.uFlags &= ~kNifIcon;
  tray.drawnMinute = minuteOf(now);
  return data;
}

void release(NotifyIconData& data) {
  if (data.hIcon != nullptr) DestroyIcon(data.hIcon);
  data.hIcon = nullptr;
}

// Adds the icon, or changes it where it is still there (an Explorer that
// kept it), and asks for the version 4 events either way.
void addIcon(Tray& tray) {
  NotifyIconData data = currentData(tray);
  if (!tray.procedures->shellNotifyIcon(kNimAdd, &data)) {
    tray.procedures->shellNotifyIcon(kNimModify, &data);
  }
  release(data);
  NotifyIconData version = iconData(tray);
  version.uVersion = kNotifyIconVersion4;
  tray.procedures->shellNotifyIcon(kNimSetVersion, &version);
}

void redraw(Tray& tray) {
  NotifyIconData data = currentData(tray);
  if (!tray.procedures->shellNotifyIcon(kNimModify, &data)) {
    release(data);
    addIcon(tray);  // gone without a TaskbarCreated: add it again
    return;
  }
  release(data);
}

void armMinuteTimer(Tray& tray) {
  SetTimer(tray.hwnd, kMinuteTimer, static_cast<UINT>(msUntilNextMinute(nowMs()) + kTimerSlackMs),
           nullptr);
}

void onMinuteTimer(Tray& tray) {
  if (tray.view && minuteOf(nowMs()) != tray.drawnMinute) redraw(tray);
  armMinuteTimer(tray);
}

std::wstring wide(std::string_view text) {
  auto converted = os::win32::toUtf16(text);
  return converted ? *converted : std::wstring();
}

HMENU buildMenu(const TrayMenuState& state) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return nullptr;
  AppendMenuW(menu, MF_STRING, kShowId, wide(kShowCommand).c_str());
  AppendMenuW(menu, static_cast<UINT>(MF_STRING | (state.keepOnTop ? MF_CHECKED : MF_UNCHECKED)), kKeepOnTopId,
              wide(kKeepOnTopCommand).c_str());
  AppendMenuW(menu, static_cast<UINT>(MF_STRING | (state.startAtSignIn ? MF_CHECKED : MF_UNCHECKED)),
              kStartAtSignInId, wide(kStartAtSignInCommand).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kQuitId, wide(kQuitCommand).c_str());
  SetMenuDefaultItem(menu, kShowId, FALSE);
  return menu;
}

void run(const std::function<void()>& command) {
  if (command) command();
}

void runCommand(Tray& tray, UINT id) {
  switch (id) {
    case kShowId:
      run(tray.commands.showWindow);
      break;
    case kKeepOnTopId:
      run(tray.commands.toggleKeepOnTop);
      break;
    case kStartAtSignInId:
      run(tray.commands.toggleStartAtSignIn);
      break;
    case kQuitId:
      run(tray.commands.quit);
      break;
    default:
      break;
  }
}

// The anchor comes as two signed 16-bit halves: a monitor left of or above
// the primary one has negative coordinates.
void openMenu(Tray& tray, WPARAM anchor) {
  const int x = GET_X_LPARAM(anchor);
  const int y = GET_Y_LPARAM(anchor);
  const TrayMenuState state = tray.commands.menuState ? tray.commands.menuState() : TrayMenuState{};
  HMENU menu = buildMenu(state);
  if (menu == nullptr) return;
  // Without the foreground, the menu would stay open when the user clicks
  // elsewhere.
  tray.procedures->setForegroundWindow(tray.hwnd);
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const UINT chosen = static_cast<UINT>(tray.procedures->trackPopupMenuEx(
      menu, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, x, y,
      tray.hwnd, nullptr));
  PostMessageW(tray.hwnd, WM_NULL, 0, 0);
  DestroyMenu(menu);
  runCommand(tray, chosen);
}

void onIconEvent(Tray& tray, WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(lParam)) {
    case kNinSelect:
    case kNinKeySelect:
      run(tray.commands.toggleWindow);
      break;
    case WM_CONTEXTMENU:
      openMenu(tray, wParam);
      break;
    default:
      break;
  }
}

Tray* trayOf(HWND hwnd) { return reinterpret_cast<Tray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

LRESULT CALLBACK trayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  Tray* tray = trayOf(hwnd);
  if (tray == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (tray->taskbarCreated != 0 && message == tray->taskbarCreated) {
    addIcon(*tray);
    return 0;
  }
  switch (message) {
    case kTrayCallbackMessage:
      onIconEvent(*tray, wParam, lParam);
      return 0;
    case WM_HOTKEY:
      if (wParam == kTrayHotkeyId) run(tray->commands.toggleWindow);
      return 0;
    case WM_TIMER:
      if (wParam == kMinuteTimer) onMinuteTimer(*tray);
      return 0;
    case WM_SETTINGCHANGE:
      if (lParam != 0 && lstrcmpW(reinterpret_cast<LPCWSTR>(lParam), L"ImmersiveColorSet") == 0) {
        const bool light = lightTaskbarNow();
        if (light != tray->light) {
          tray->light = light;
          redraw(*tray);
        }
      }
      break;
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
      redraw(*tray);  // the small icon's size may have changed
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HINSTANCE executableModule() {
  const IconProcedures& icons = systemIconProcedures();
  return icons.getModuleHandle(nullptr);
}

bool registerTrayClass(HINSTANCE instance) {
  static const bool registered = [instance] {
    WNDCLASSEXW tray{};
    tray.cbSize = sizeof tray;
    tray.lpfnWndProc = trayProc;
    tray.hInstance = instance;
    tray.lpszClassName = kTrayWindowClass;
    return RegisterClassExW(&tray) != 0;
  }();
  return registered;
}

}  // namespace

namespace win32 {

const TrayProcedures& systemTrayProcedures() { return kSystemProcedures; }

HWND trayWindow(const Tray& tray) { return tray.hwnd; }

HotkeyKeys hotkeyKeys(const Hotkey& hotkey) {
  UINT modifiers = kModNoRepeat;
  if (hotkey.ctrl) modifiers |= MOD_CONTROL;
  if (hotkey.alt) modifiers |= MOD_ALT;
  if (hotkey.shift) modifiers |= MOD_SHIFT;
  if (hotkey.win) modifiers |= MOD_WIN;
  UINT key = 0;
  if (hotkey.key.size() == 1) {
    key = static_cast<UINT>(hotkey.key[0]);  // 'A'..'Z' and '0'..'9' are their own codes
  } else if (hotkey.key.size() > 1 && hotkey.key[0] == 'F') {
    // "F1".."F24", as parseHotkey leaves them.
    UINT n = 0;
    for (char digit : std::string_view(hotkey.key).substr(1)) n = n * 10 + static_cast<UINT>(digit - '0');
    key = VK_F1 + n - 1;
  }
  return {modifiers, key};
}

base::Result<Tray*> createTray(TrayCommands commands, const TrayProcedures& procedures) {
  HINSTANCE instance = executableModule();
  if (instance == nullptr || !registerTrayClass(instance)) {
    return std::unexpected(base::Error::plain("cannot register the tray's window class"));
  }
  auto tray = std::make_unique<Tray>();
  tray->commands = std::move(commands);
  tray->procedures = &procedures;
  tray->light = lightTaskbarNow();
  // Hidden and never shown: WS_EX_TOOLWINDOW keeps it off the taskbar and
  // out of Alt+Tab should anything show it. Its title is not the window's,
  // so that a search for the window by its title ("Zentavo") finds that.
  tray->hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayWindowClass, L"Zentavo notification area",
                               WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, tray.get());
  if (tray->hwnd == nullptr) {
    return std::unexpected(base::Error::plain("cannot create the tray's window"));
  }
  tray->taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  addIcon(*tray);
  return tray.release();
}

}  // namespace win32

base::Result<Tray*> createTray(TrayCommands commands) {
  return win32::createTray(std::move(commands), win32::systemTrayProcedures());
}

bool trayAvailable(const Tray&) {
  // Windows always has a notification area; while Explorer restarts, the
  // icon comes back with its TaskbarCreated.
  return true;
}

void showInTray(Tray& tray, TrayView view) {
  const bool first = !tray.view;
  if (tray.view == view) return;
  tray.view = std::move(view);
  redraw(tray);
  if (first) armMinuteTimer(tray);
}

void showTrayNotice(Tray& tray, std::string_view title, std::string_view text) {
  NotifyIconData data = iconData(tray);
  data.uFlags = kNifInfo;
  copyText(data.szInfoTitle, title);
  copyText(data.szInfo, text);
  data.dwInfoFlags = kNiifInfo | kNiifRespectQuietTime;
  tray.procedures->shellNotifyIcon(kNimModify, &data);
}

HotkeyState setTrayHotkey(Tray& tray, std::optional<Hotkey> hotkey) {
  if (tray.hotkeyRegistered) {
    tray.procedures->unregisterHotKey(tray.hwnd, kTrayHotkeyId);
    tray.hotkeyRegistered = false;
  }
  if (!hotkey) return HotkeyState::off;
  const HotkeyKeys keys = win32::hotkeyKeys(*hotkey);
  SetLastError(0);
  if (tray.procedures->registerHotKey(tray.hwnd, kTrayHotkeyId, keys.modifiers, keys.key)) {
    tray.hotkeyRegistered = true;
    return HotkeyState::on;
  }
  return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? HotkeyState::taken
                                                           : HotkeyState::unavailable;
}

void destroyTray(Tray* tray) {
  if (tray == nullptr) return;
  if (tray->hwnd != nullptr) {
    if (tray->hotkeyRegistered) tray->procedures->unregisterHotKey(tray->hwnd, kTrayHotkeyId);
    NotifyIconData data = iconData(*tray);
    tray->procedures->shellNotifyIcon(kNimDelete, &data);
    KillTimer(tray->hwnd, kMinuteTimer);
    SetWindowLongPtrW(tray->hwnd, GWLP_USERDATA, 0);
    DestroyWindow(tray->hwnd);
  }
  delete tray;
}

}  // namespace zentavo::window
