// Reads and drives a dialog of another program, for the setup program's
// tests under Wine, where its controls are not X windows:
//
//   window_texts TITLE               prints "class<TAB>text" (and "<TAB>ticked"
//                                    or "<TAB>unticked" for check boxes) for every visible
//                                    control of the visible top-level window
//                                    whose title begins with TITLE (setup
//                                    programs add the page's name), in the
//                                    order Windows lists them
//   window_texts TITLE --click TEXT  clicks its visible button labelled TEXT
//   window_texts TITLE --tick TEXT   ticks its visible check box labelled TEXT
//
// Exits 1 when there is no such window (or button), 2 on a usage error.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Control {
  HWND hwnd;
  std::wstring className;
  std::wstring text;
  const char* state;
};

// "ticked" or "unticked" for a check box, else "".
const char* checkState(HWND hwnd, const wchar_t* className) {
  if (lstrcmpiW(className, L"Button") != 0) return "";
  const LONG_PTR type = GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK;
  if (type != BS_CHECKBOX && type != BS_AUTOCHECKBOX) return "";
  DWORD_PTR checked = 0;
  SendMessageTimeoutW(hwnd, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &checked);
  return checked == BST_CHECKED ? "\tticked" : "\tunticked";
}

std::wstring windowText(HWND hwnd) {
  // WM_GETTEXT reaches across processes, unlike GetWindowTextW for controls.
  wchar_t buffer[1024] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer),
                      SMTO_ABORTIFHUNG, 2000, &copied);
  return buffer;
}

struct Search {
  std::wstring prefix;
  HWND found = nullptr;
};

BOOL CALLBACK findTop(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (!IsWindowVisible(hwnd)) return TRUE;
  if (windowText(hwnd).starts_with(search->prefix)) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK collect(HWND hwnd, LPARAM param) {
  if (!IsWindowVisible(hwnd)) return TRUE;
  wchar_t className[256] = {};
  GetClassNameW(hwnd, className, static_cast<int>(std::size(className)));
  reinterpret_cast<std::vector<Control>*>(param)->push_back(
      {hwnd, className, windowText(hwnd), checkState(hwnd, className)});
  return TRUE;
}

std::string utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                      nullptr, nullptr);
  return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool click = argc == 4 && std::wstring(argv[2]) == L"--click";
  const bool tick = argc == 4 && std::wstring(argv[2]) == L"--tick";
  if (argc != 2 && !click && !tick) {
    std::fputs("usage: window_texts TITLE [--click TEXT | --tick TEXT]\n", stderr);
    return 2;
  }
  Search search{argv[1]};
  EnumWindows(findTop, reinterpret_cast<LPARAM>(&search));
  HWND top = search.found;
  if (top == nullptr) return 1;
  std::vector<Control> controls;
  EnumChildWindows(top, collect, reinterpret_cast<LPARAM>(&controls));
  if (!click && !tick) {
    for (const Control& control : controls) {
      std::printf("%s\t%s%s\n", utf8(control.className).c_str(), utf8(control.text).c_str(),
                  control.state);
    }
    return 0;
  }
  for (const Control& control : controls) {
    if (control.text == argv[3] && IsWindowEnabled(control.hwnd) && tick) {
      // The state that the owner reads when it needs it; no notification.
      SendMessageTimeoutW(control.hwnd, BM_SETCHECK, BST_CHECKED, 0, SMTO_ABORTIFHUNG, 2000,
                          nullptr);
      return 0;
    }
    if (control.text == argv[3] && IsWindowEnabled(control.hwnd)) {
      // What a click makes the button send its parent; BM_CLICK would need
      // the mouse capture, which another process cannot take.
      const WPARAM command = MAKEWPARAM(GetDlgCtrlID(control.hwnd), BN_CLICKED);
      PostMessageW(GetParent(control.hwnd), WM_COMMAND, command,
                   reinterpret_cast<LPARAM>(control.hwnd));
      return 0;
    }
  }
  return 1;
}
