// The DPI that the Win32 shell sizes its window for: the window's own, else
// 96, never the screen's. The build runs these tests at 96 DPI and again on
// a screen of 120 DPI (window_win32_tests_120dpi), where a fallback to the
// screen's DPI would show.
#include "window/win32/window_dpi_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "window/dpi_scale.h"

namespace zentavo::window::win32 {
namespace {

UINT WINAPI answers144(HWND) { return 144; }
UINT WINAPI answersNothing(HWND) { return 0; }

// Per-monitor aware, as the shell makes the process: an unaware one would
// be shown 96 DPI everywhere.
void beDpiAware() {
  using SetContext = BOOL WINAPI(HANDLE);
  auto* set = reinterpret_cast<SetContext*>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  if (set != nullptr) set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
}

int screenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

class WindowDpi : public ::testing::Test {
 protected:
  void SetUp() override {
    beDpiAware();
    window_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { DestroyWindow(window_); }

  HWND window_ = nullptr;
};

TEST_F(WindowDpi, IsWhatGetDpiForWindowReadsOr96WhereItReadsNothing) {
  EXPECT_EQ(windowDpi(window_, answers144), 144);
  EXPECT_EQ(windowDpi(window_, answersNothing), kBaseDpi);
  EXPECT_EQ(windowDpi(nullptr, answers144), kBaseDpi);
  // The system's procedure, here at a system-wide DPI, reads the screen's.
  EXPECT_EQ(windowDpi(window_), screenDpi());
}

TEST_F(WindowDpi, Is96WithoutGetDpiForWindowWhateverTheScreensDpi) {
  const int screen = screenDpi();
  if (screen == kBaseDpi) GTEST_SKIP() << "the screen is at 96 DPI; see window_win32_tests_120dpi";
  EXPECT_EQ(windowDpi(window_, nullptr), kBaseDpi) << "the screen is at " << screen << " DPI";
}

}  // namespace
}  // namespace zentavo::window::win32
