// The Win32 icon step: its order of calls through a recording procedure
// table, and its effect on a real window with the system's procedures.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "window/win32/window_icon_win32.h"

namespace zentavo::window::win32 {
namespace {

// Fake handles, recognisable in the log. 1 is ExtractIconW's refusal.
HMODULE const kModule = reinterpret_cast<HMODULE>(std::uintptr_t{0x400000});
HWND const kWindow = reinterpret_cast<HWND>(std::uintptr_t{0x1234});
HICON const kLoaded = reinterpret_cast<HICON>(std::uintptr_t{0x51});
HICON const kExtracted = reinterpret_cast<HICON>(std::uintptr_t{0x52});
HICON const kNotAnIconFile = reinterpret_cast<HICON>(std::uintptr_t{1});

// The fakes are plain functions, as the table holds function pointers, so
// they share this state; each test resets it.
struct Fake {
  std::vector<std::string> calls;
  HICON loadImageResult = nullptr;
  HICON extractIconResult = nullptr;
};
Fake fake;

std::string hex(const void* handle) {
  char text[32];
  std::snprintf(text, sizeof text, "%#llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
  return text;
}

std::string handleArg(HMODULE module) { return module == kModule ? "module" : hex(module); }
std::string handleArg(HWND window) { return window == kWindow ? "window" : hex(window); }

HMODULE WINAPI fakeGetModuleHandle(LPCWSTR name) {
  fake.calls.push_back(std::string("GetModuleHandleW(") + (name == nullptr ? "null" : "name") + ")");
  return kModule;
}

HANDLE WINAPI fakeLoadImage(HINSTANCE module, LPCWSTR name, UINT type, int width, int height,
                            UINT flags) {
  const bool integerName = IS_INTRESOURCE(name);
  fake.calls.push_back("LoadImageW(" + handleArg(module) + "," +
                       (integerName ? std::to_string(reinterpret_cast<std::uintptr_t>(name))
                                    : std::string("string")) +
                       "," + std::to_string(type) + "," + std::to_string(width) + "," +
                       std::to_string(height) + "," + std::to_string(flags) + ")");
  return fake.loadImageResult;
}

HICON WINAPI fakeExtractIcon(HINSTANCE module, LPCWSTR file, UINT index) {
  const std::string fileArg = file == nullptr ? "null" : (file[0] == 0 ? "\"\"" : "name");
  fake.calls.push_back("ExtractIconW(" + handleArg(module) + "," + fileArg + "," +
                       std::to_string(index) + ")");
  return fake.extractIconResult;
}

ULONG_PTR WINAPI fakeSetClassLongPtr(HWND window, int index, LONG_PTR value) {
  fake.calls.push_back("SetClassLongPtrW(" + handleArg(window) + "," + std::to_string(index) + "," +
                       hex(reinterpret_cast<void*>(value)) + ")");
  return 0;
}

LRESULT WINAPI fakeSendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  fake.calls.push_back("SendMessageW(" + handleArg(window) + "," + std::to_string(message) + "," +
                       std::to_string(wParam) + "," + hex(reinterpret_cast<void*>(lParam)) + ")");
  return 0;
}

constexpr IconProcedures kFakes{fakeGetModuleHandle, fakeLoadImage, fakeExtractIcon,
                                fakeSetClassLongPtr, fakeSendMessage};

TEST(WindowIcon, NullWindowCallsNoProcedure) {
  fake = {};
  fake.loadImageResult = kLoaded;
  applyIcon(nullptr, kFakes);
  EXPECT_TRUE(fake.calls.empty());
}

// GCLP_HICON is -14, GCLP_HICONSM -34, WM_SETICON 128, ICON_SMALL 0,
// ICON_BIG 1, IMAGE_ICON 1.
TEST(WindowIcon, CallsInOrderForEachLoadOutcome) {
  const std::vector<std::string> head = {"GetModuleHandleW(null)", "LoadImageW(module,1,1,0,0,0)"};
  const std::string extract = "ExtractIconW(module,\"\",0)";
  auto sets = [](const std::string& icon) {
    return std::vector<std::string>{
        "SetClassLongPtrW(window,-14," + icon + ")",
        "SetClassLongPtrW(window,-34," + icon + ")",
        "SendMessageW(window,128,0," + icon + ")",
        "SendMessageW(window,128,1," + icon + ")",
    };
  };
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    HICON loaded;
    HICON extracted;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"resource loads: no fallback", kLoaded, kExtracted, join(head, sets("0x51"))},
      {"resource missing: fallback icon", nullptr, kExtracted,
       join(join(head, {extract}), sets("0x52"))},
      {"fallback finds nothing", nullptr, nullptr, join(head, {extract})},
      {"fallback says not an icon file", nullptr, kNotAnIconFile, join(head, {extract})},
      {"load yields 1: refused, no fallback", kNotAnIconFile, kExtracted, head},
  };
  for (const Case& c : cases) {
    fake = {};
    fake.loadImageResult = c.loaded;
    fake.extractIconResult = c.extracted;
    applyIcon(kWindow, kFakes);
    EXPECT_EQ(fake.calls, c.calls) << c.name;
  }
}

// A real window of a class registered without icons, given the icon by the
// system's procedures. This test program carries icon group 1.
TEST(WindowIcon, RealWindowAndClassCarryOneHandleThatOutlivesTheWindow) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"ZentavoIconTest";
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  HWND window = CreateWindowExW(0, L"ZentavoIconTest", L"icon", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                100, nullptr, nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);

  applyIcon(window, systemIconProcedures());

  const auto icon = GetClassLongPtrW(window, GCLP_HICON);
  ASSERT_NE(icon, 0u);
  EXPECT_EQ(GetClassLongPtrW(window, GCLP_HICONSM), icon);
  EXPECT_EQ(static_cast<ULONG_PTR>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)), icon);
  EXPECT_EQ(static_cast<ULONG_PTR>(SendMessageW(window, WM_GETICON, ICON_BIG, 0)), icon);

  ASSERT_NE(DestroyWindow(window), FALSE);
  ICONINFO info{};
  EXPECT_NE(GetIconInfo(reinterpret_cast<HICON>(icon), &info), FALSE)
      << "closing the window destroyed the icon";
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  UnregisterClassW(L"ZentavoIconTest", windowClass.hInstance);
}

}  // namespace
}  // namespace zentavo::window::win32
