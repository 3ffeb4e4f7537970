// The Win32 tray on real windows under Wine: what reaches the shell through
// a recording procedure table (the icon's data, its version, the menu, the
// shortcut), the events that come back to the tray's window, and the
// icon's pixels as GDI draws them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/win32/utf16.h"
#include "window/tray.h"
#include "window/win32/tray_icon_win32.h"
#include "window/win32/tray_win32.h"

namespace zentavo::window::win32 {
namespace {

struct ShellCall {
  DWORD message;
  DWORD size;
  HWND hwnd;
  UINT id;
  UINT flags;
  UINT callback;
  int iconSize;  // 0: no icon
  std::string tip;
  UINT version;
  std::string infoTitle;
  std::string info;
  DWORD infoFlags;
};

struct MenuItem {
  std::string text;  // empty: a separator
  bool checked;
  UINT id;
};

// The fakes are plain functions, as the table holds function pointers, so
// they share this state; each test resets it.
struct Fake {
  std::vector<ShellCall> shell;
  std::vector<std::string> events;  // the order of foreground, menu, hotkey calls
  bool addFails = false;
  std::vector<MenuItem> menu;
  POINT menuAt{};
  HWND menuOwner = nullptr;
  UINT menuChoice = 0;
  bool hotkeyRefused = false;
  UINT hotkeyModifiers = 0;
  UINT hotkeyKey = 0;
};
Fake fake;

int iconWidth(HICON icon) {
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

BOOL WINAPI fakeShellNotifyIcon(DWORD message, NotifyIconData* data) {
  fake.shell.push_back({message, data->cbSize, data->hWnd, data->uID, data->uFlags,
                        data->uCallbackMessage,
                        (data->uFlags & kNifIcon) != 0 ? iconWidth(data->hIcon) : 0,
                        os::win32::toUtf8(data->szTip), data->uVersion,
                        os::win32::toUtf8(data->szInfoTitle), os::win32::toUtf8(data->szInfo),
                        data->dwInfoFlags});
  fake.events.push_back("Shell_NotifyIconW " + std::to_string(message));
  return message == kNimAdd && fake.addFails ? FALSE : TRUE;
}

BOOL WINAPI fakeTrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
  fake.events.push_back("TrackPopupMenuEx");
  fake.menuAt = POINT{x, y};
  fake.menuOwner = owner;
  EXPECT_NE(flags & TPM_RETURNCMD, 0u);
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    MENUITEMINFOW item{};
    wchar_t text[64] = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
    item.dwTypeData = text;
    item.cch = 64;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
    const bool separator = (item.fType & MFT_SEPARATOR) != 0;
    fake.menu.push_back({separator ? std::string() : os::win32::toUtf8(text),
                         (item.fState & MFS_CHECKED) != 0, item.wID});
  }
  return static_cast<BOOL>(fake.menuChoice);
}

BOOL WINAPI fakeSetForegroundWindow(HWND window) {
  fake.events.push_back(window == fake.menuOwner || fake.menuOwner == nullptr
                            ? "SetForegroundWindow"
                            : "SetForegroundWindow elsewhere");
  return TRUE;
}

BOOL WINAPI fakeRegisterHotKey(HWND, int, UINT modifiers, UINT key) {
  fake.events.push_back("RegisterHotKey");
  fake.hotkeyModifiers = modifiers;
  fake.hotkeyKey = key;
  if (fake.hotkeyRefused) {
    SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI fakeUnregisterHotKey(HWND, int) {
  fake.events.push_back("UnregisterHotKey");
  return TRUE;
}

constexpr TrayProcedures kFakes{fakeShellNotifyIcon, fakeTrackPopupMenuEx,
                                fakeSetForegroundWindow, fakeRegisterHotKey,
                                fakeUnregisterHotKey};

struct Commands {
  std::vector<std::string> ran;
  TrayMenuState state;
  TrayCommands commands() {
    return {
        .toggleWindow = [this] { ran.push_back("toggle"); },
        .showWindow = [this] { ran.push_back("show"); },
        .toggleKeepOnTop = [this] { ran.push_back("keep on top"); },
        .toggleStartAtSignIn = [this] { ran.push_back("start at sign-in"); },
        .quit = [this] { ran.push_back("quit"); },
        .menuState = [this] { return state; },
    };
  }
};

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = Fake{};
    auto created = createTray(commands_.commands(), kFakes);
    ASSERT_TRUE(created) << created.error().message;
    tray_ = *created;
    hwnd_ = trayWindow(*tray_);
  }
  void TearDown() override { destroyTray(tray_); }

  void iconEvent(UINT event, int x = 0, int y = 0) {
    const WPARAM anchor = static_cast<WPARAM>(MAKELONG(static_cast<WORD>(static_cast<SHORT>(x)),
                                                      static_cast<WORD>(static_cast<SHORT>(y))));
    SendMessageW(hwnd_, kTrayCallbackMessage, anchor, MAKELPARAM(event, kTrayIconId));
  }

  Commands commands_;
  Tray* tray_ = nullptr;
  HWND hwnd_ = nullptr;
};

const TrayView kView{{{"Tokyo", 540, std::nullopt},
                      {"London", 0, std::nullopt},
                      {"New York", -300, std::nullopt}},
                     1};

UnixMs nowMs() {
  FILETIME time{};
  GetSystemTimeAsFileTime(&time);
  const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return static_cast<UnixMs>(ticks / 10'000) - 11'644'473'600'000;
}

TEST_F(TrayTest, TheIconIsAddedByWindowAndIdWithVersionFour) {
  ASSERT_EQ(fake.shell.size(), 2u);
  const ShellCall& add = fake.shell[0];
  EXPECT_EQ(add.message, kNimAdd);
  EXPECT_EQ(add.size, 976u);
  EXPECT_EQ(add.hwnd, hwnd_);
  EXPECT_EQ(add.id, kTrayIconId);
  EXPECT_EQ(add.flags & (kNifMessage | kNifTip | kNifShowTip), kNifMessage | kNifTip | kNifShowTip);
  EXPECT_EQ(add.flags & 0x20u, 0u) << "no NIF_GUID";
  EXPECT_EQ(add.callback, kTrayCallbackMessage);
  EXPECT_EQ(add.tip, "Zentavo");
  const ShellCall& version = fake.shell[1];
  EXPECT_EQ(version.message, kNimSetVersion);
  EXPECT_EQ(version.hwnd, hwnd_);
  EXPECT_EQ(version.id, kTrayIconId);
  EXPECT_EQ(version.version, kNotifyIconVersion4);
  // A top-level window, hidden: the TaskbarCreated broadcast reaches it.
  EXPECT_EQ(GetAncestor(hwnd_, GA_PARENT), GetDesktopWindow());
  EXPECT_FALSE(IsWindowVisible(hwnd_));
  // Found by its class, never taken for the window by its title.
  EXPECT_EQ(FindWindowW(kTrayWindowClass, nullptr), hwnd_);
  EXPECT_NE(FindWindowW(nullptr, L"Zentavo"), hwnd_);
}

TEST_F(TrayTest, TheClockShowsTheIconCityAndTheTooltipTheCities) {
  fake.shell.clear();
  const UnixMs before = nowMs();
  showInTray(*tray_, kView);
  const UnixMs after = nowMs();
  ASSERT_EQ(fake.shell.size(), 1u);
  const ShellCall& modify = fake.shell[0];
  EXPECT_EQ(modify.message, kNimModify);
  EXPECT_NE(modify.flags & kNifShowTip, 0u);
  EXPECT_NE(modify.flags & kNifIcon, 0u);
  EXPECT_EQ(modify.iconSize, smallIconSize(96));
  EXPECT_TRUE(modify.tip == trayTooltip(kView.cities, before) ||
              modify.tip == trayTooltip(kView.cities, after))
      << modify.tip;
  EXPECT_NE(modify.tip.find("Tokyo "), std::string::npos);
  EXPECT_NE(modify.tip.find(" · London "), std::string::npos);
  EXPECT_NE(modify.tip.find(" · New York "), std::string::npos);

  // The same view again, or the minute's timer within the same minute,
  // draws nothing.
  showInTray(*tray_, kView);
  if (msUntilNextMinute(nowMs()) > 1000) {
    SendMessageW(hwnd_, WM_TIMER, 1, 0);
    EXPECT_EQ(fake.shell.size(), 1u);
  }
}

TEST_F(TrayTest, ALeftClickOrEnterTogglesTheWindow) {
  iconEvent(kNinSelect);
  iconEvent(kNinKeySelect);
  iconEvent(WM_MOUSEMOVE);  // not a click
  EXPECT_EQ(commands_.ran, (std::vector<std::string>{"toggle", "toggle"}));
}

TEST_F(TrayTest, ARightClickOpensTheMenuWithItsFourCommands) {
  struct Case {
    UINT choice;
    const char* ran;
  };
  const Case cases[] = {
      {kShowId, "show"},
      {kKeepOnTopId, "keep on top"},
      {kStartAtSignInId, "start at sign-in"},
      {kQuitId, "quit"},
      {0, nullptr},  // the user clicked away
  };
  for (const Case& c : cases) {
    fake.menu.clear();
    fake.events.clear();
    fake.menuOwner = hwnd_;
    fake.menuChoice = c.choice;
    commands_.ran.clear();
    commands_.state = {false, true};
    // A monitor left of the primary one: the anchor's x is negative.
    iconEvent(WM_CONTEXTMENU, -1200, 700);
    EXPECT_EQ(fake.menuAt.x, -1200);
    EXPECT_EQ(fake.menuAt.y, 700);
    ASSERT_EQ(fake.menu.size(), 5u);
    EXPECT_EQ(fake.menu[0].text, kShowCommand);
    EXPECT_EQ(fake.menu[1].text, kKeepOnTopCommand);
    EXPECT_FALSE(fake.menu[1].checked);
    EXPECT_EQ(fake.menu[2].text, kStartAtSignInCommand);
    EXPECT_TRUE(fake.menu[2].checked);
    EXPECT_EQ(fake.menu[3].text, "");
    EXPECT_EQ(fake.menu[4].text, kQuitCommand);
    // The foreground first, so that the menu closes when the user clicks away.
    EXPECT_EQ(fake.events,
              (std::vector<std::string>{"SetForegroundWindow", "TrackPopupMenuEx"}));
    EXPECT_EQ(commands_.ran,
              c.ran ? std::vector<std::string>{c.ran} : std::vector<std::string>{});
  }
  commands_.state = {true, false};
  fake.menu.clear();
  iconEvent(WM_CONTEXTMENU, 10, 10);
  ASSERT_EQ(fake.menu.size(), 5u);
  EXPECT_TRUE(fake.menu[1].checked);
  EXPECT_FALSE(fake.menu[2].checked);
}

TEST_F(TrayTest, ARestartedTaskbarGetsTheIconAgain) {
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  struct Case {
    bool addFails;
    std::vector<DWORD> messages;
  };
  const Case cases[] = {
      {false, {kNimAdd, kNimSetVersion}},
      // An icon that the taskbar kept: changed instead, and version 4 again.
      {true, {kNimAdd, kNimModify, kNimSetVersion}},
  };
  for (const Case& c : cases) {
    fake.shell.clear();
    fake.addFails = c.addFails;
    // As Explorer broadcasts it, to every top-level window.
    SendMessageTimeoutW(HWND_BROADCAST, taskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
    std::vector<DWORD> messages;
    for (const ShellCall& call : fake.shell) messages.push_back(call.message);
    EXPECT_EQ(messages, c.messages);
    ASSERT_FALSE(fake.shell.empty());
    EXPECT_EQ(fake.shell.back().version, kNotifyIconVersion4);
  }
}

TEST_F(TrayTest, TheNoticeIsABalloonBesideTheIcon) {
  fake.shell.clear();
  showTrayNotice(*tray_, kHiddenNoticeTitle, kHiddenNoticeText);
  ASSERT_EQ(fake.shell.size(), 1u);
  EXPECT_EQ(fake.shell[0].message, kNimModify);
  EXPECT_EQ(fake.shell[0].flags, kNifInfo);
  EXPECT_EQ(fake.shell[0].infoTitle, kHiddenNoticeTitle);
  EXPECT_EQ(fake.shell[0].info, kHiddenNoticeText);
  EXPECT_NE(fake.shell[0].infoFlags & kNiifInfo, 0u);
}

TEST_F(TrayTest, TheShortcutIsRegisteredWithoutRepeatAndAConflictIsTold) {
  EXPECT_EQ(setTrayHotkey(*tray_, parseHotkey("Ctrl+Alt+Z")), HotkeyState::on);
  EXPECT_EQ(fake.hotkeyModifiers, static_cast<UINT>(MOD_CONTROL | MOD_ALT | kModNoRepeat));
  EXPECT_EQ(fake.hotkeyKey, static_cast<UINT>('Z'));
  SendMessageW(hwnd_, WM_HOTKEY, kTrayHotkeyId, 0);
  EXPECT_EQ(commands_.ran, std::vector<std::string>{"toggle"});

  fake.events.clear();
  fake.hotkeyRefused = true;
  EXPECT_EQ(setTrayHotkey(*tray_, parseHotkey("Win+Shift+F7")), HotkeyState::taken);
  EXPECT_EQ(fake.hotkeyModifiers, static_cast<UINT>(MOD_WIN | MOD_SHIFT | kModNoRepeat));
  EXPECT_EQ(fake.hotkeyKey, static_cast<UINT>(VK_F7));
  EXPECT_EQ(fake.events, (std::vector<std::string>{"UnregisterHotKey", "RegisterHotKey"}));
  fake.events.clear();
  EXPECT_EQ(setTrayHotkey(*tray_, std::nullopt), HotkeyState::off);
  EXPECT_TRUE(fake.events.empty()) << "nothing held, nothing given up";
}

TEST_F(TrayTest, DestroyRemovesTheIconAndGivesUpTheShortcut) {
  ASSERT_EQ(setTrayHotkey(*tray_, parseHotkey("Ctrl+Alt+Z")), HotkeyState::on);
  fake.shell.clear();
  fake.events.clear();
  destroyTray(tray_);
  tray_ = nullptr;
  ASSERT_EQ(fake.shell.size(), 1u);
  EXPECT_EQ(fake.shell[0].message, kNimDelete);
  EXPECT_EQ(fake.shell[0].id, kTrayIconId);
  EXPECT_NE(std::find(fake.events.begin(), fake.events.end(), "UnregisterHotKey"),
            fake.events.end());
  EXPECT_FALSE(IsWindow(hwnd_));
}

TEST(TrayKeys, EachShortcutBecomesItsVirtualKeyAndModifiers) {
  struct Case {
    const char* text;
    UINT modifiers;
    UINT key;
  };
  const Case cases[] = {
      {"Ctrl+Alt+Z", MOD_CONTROL | MOD_ALT, 'Z'},
      {"Win+0", MOD_WIN, '0'},
      {"Alt+Shift+F1", MOD_ALT | MOD_SHIFT, VK_F1},
      {"Ctrl+F12", MOD_CONTROL, VK_F12},
      {"Ctrl+F24", MOD_CONTROL, VK_F24},
  };
  for (const Case& c : cases) {
    const HotkeyKeys keys = hotkeyKeys(*parseHotkey(c.text));
    EXPECT_EQ(keys.modifiers, c.modifiers | kModNoRepeat) << c.text;
    EXPECT_EQ(keys.key, c.key) << c.text;
  }
}

// The system's own RegisterHotKey: keys that another window holds already
// are reported as taken, not ignored.
TEST(TraySystem, AShortcutHeldElsewhereIsReportedAsTaken) {
  HWND other = CreateWindowExW(0, L"STATIC", L"holder", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(RegisterHotKey(other, 7, MOD_CONTROL | MOD_ALT | kModNoRepeat, 'Z'));
  static constexpr TrayProcedures kSystemHotkeys{fakeShellNotifyIcon, fakeTrackPopupMenuEx,
                                                 fakeSetForegroundWindow, RegisterHotKey,
                                                 UnregisterHotKey};
  auto created = createTray({}, kSystemHotkeys);
  ASSERT_TRUE(created);
  EXPECT_EQ(setTrayHotkey(**created, parseHotkey("Ctrl+Alt+Z")), HotkeyState::taken);
  UnregisterHotKey(other, 7);
  EXPECT_EQ(setTrayHotkey(**created, parseHotkey("Ctrl+Alt+Z")), HotkeyState::on);
  destroyTray(*created);
  DestroyWindow(other);
}

// ------------------------------------------------------------ the pixels

// The reference: the same two lines drawn as plain GDI text in the
// taskbar's colours on an opaque ground in a 24-bit DIB section (no alpha
// channel at all); the ink's coverage is how far each pixel is from the
// ground.
std::vector<int> referenceCoverage(std::string_view clock, int size, bool light) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  const ClockIconLayout layout = clockIconLayout(size);
  HFONT font = clockIconFont(layout.fontHeight);
  HGDIOBJ oldFont = SelectObject(dc, font);
  RECT all{0, 0, size, size};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(light ? WHITE_BRUSH : BLACK_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, light ? RGB(0, 0, 0) : RGB(255, 255, 255));
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const IconLines lines = iconLines(clock);
  const int shift = (metrics.tmInternalLeading + metrics.tmAscent) / 2;
  const std::wstring hours(lines.hours.begin(), lines.hours.end());
  const std::wstring minutes(lines.minutes.begin(), lines.minutes.end());
  TextOutW(dc, layout.centreX, layout.hoursCentreY - shift, hours.c_str(), 2);
  TextOutW(dc, layout.centreX, layout.minutesCentreY - shift, minutes.c_str(), 2);
  GdiFlush();
  // Rows of 24-bit pixels are padded to four bytes.
  const int stride = (size * 3 + 3) / 4 * 4;
  const auto* bytes = static_cast<const std::uint8_t*>(bits);
  std::vector<int> coverage;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::uint8_t* p = bytes + y * stride + x * 3;
      coverage.push_back(light ? 255 - std::min({p[0], p[1], p[2]}) : std::max({p[0], p[1], p[2]}));
    }
  }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return coverage;
}

// The drawing and its reference side by side, for a failure's message.
std::string sideBySide(const IconPixels& pixels, const std::vector<int>& reference) {
  const char shades[] = " .:*#";
  std::string text = "\n";
  for (int y = 0; y < pixels.size; ++y) {
    for (int pass = 0; pass < 2; ++pass) {
      for (int x = 0; x < pixels.size; ++x) {
        const auto at = static_cast<std::size_t>(y * pixels.size + x);
        const int value = pass == 0 ? static_cast<int>(pixels.bgra[at] >> 24) : reference[at];
        text += shades[value * 4 / 255];
      }
      text += pass == 0 ? " | " : "\n";
    }
  }
  return text;
}

TEST(TrayIcon, TheClockIsDrawnReadablyAtEachSizeInBothTaskbarColours) {
  for (int size : {16, 24, 32}) {
    for (const char* clock : {"09:41", "23:59"}) {
      for (bool light : {false, true}) {
        SCOPED_TRACE(std::to_string(size) + " " + clock + (light ? " light" : " dark"));
        const IconPixels pixels = drawClockPixels(clock, size, light);
        ASSERT_EQ(pixels.size, size);
        const std::vector<int> reference = referenceCoverage(clock, size, light);
        int opaque = 0;
        long difference = 0;
        int left = size, right = -1, top = size, bottom = -1;
        bool upperInk = false, lowerInk = false;
        for (int y = 0; y < size; ++y) {
          for (int x = 0; x < size; ++x) {
            const auto at = static_cast<std::size_t>(y * size + x);
            const std::uint32_t p = pixels.bgra[at];
            const int alpha = static_cast<int>(p >> 24);
            const int ref = reference[at];
            // Premultiplied: white ink is its alpha in each channel, black ink 0.
            const std::uint32_t channel = light ? 0u : static_cast<std::uint32_t>(alpha);
            ASSERT_EQ(p & 0xFFFFFF, channel | (channel << 8) | (channel << 16)) << x << "," << y;
            if (ref == 255) {
              EXPECT_EQ(alpha, 255) << "text at " << x << "," << y;
            }
            difference += std::abs(alpha - ref);
            if (alpha == 255) ++opaque;
            if (alpha > 64) {
              left = std::min(left, x);
              right = std::max(right, x);
              top = std::min(top, y);
              bottom = std::max(bottom, y);
              (y < size / 2 ? upperInk : lowerInk) = true;
            }
          }
        }
        EXPECT_LE(difference / (size * size), 6)
            << "mean difference from the reference" << sideBySide(pixels, reference);
        EXPECT_GE(opaque, size) << "alpha 255 where there is text";
        EXPECT_TRUE(upperInk && lowerInk) << "hours over minutes";
        EXPECT_LE(std::abs(left - (size - 1 - right)), 2) << "centred";
        EXPECT_GE(right - left + 1, size / 2) << "wide enough to read";
        EXPECT_GE(bottom - top + 1, size * 3 / 4) << "tall enough to read";
      }
    }
  }
  EXPECT_NE(drawClockPixels("09:41", 16, false).bgra, drawClockPixels("23:59", 16, false).bgra);
}

TEST(TrayIcon, TheIconKeepsTheAlphaSetByHand) {
  const IconPixels pixels = drawClockPixels("09:41", 24, false);
  HICON icon = makeIcon(pixels);
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof header.bmiHeader;
  header.bmiHeader.biWidth = 24;
  header.bmiHeader.biHeight = -24;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> bits(24 * 24);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, info.hbmColor, 0, 24, bits.data(), &header, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(bits, pixels.bgra);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST(TrayIcon, TheSmallIconSizeFollowsTheDpi) {
  EXPECT_EQ(smallIconSize(96), GetSystemMetrics(SM_CXSMICON));
  EXPECT_GE(smallIconSize(192), smallIconSize(96));
}

}  // namespace
}  // namespace zentavo::window::win32
