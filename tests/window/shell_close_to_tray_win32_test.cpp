// The Win32 shell where a close need not end the program: a close that the
// host keeps only hides the window, the tray's click shows and hides it,
// and quit ends run with the page's farewell. Real windows under Wine with
// the fake WebView2 runtime beside this test program.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "window/shell.h"

namespace zentavo::window {
namespace {

// The fake reads its log's name once per process: the one that the shell's
// other tests in this program use.
std::string logPath() {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + "zentavo-shell-test-" + std::to_string(GetCurrentProcessId()) +
         ".log";
}

std::string readLog() {
  std::ifstream in(logPath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

constexpr char kFarewell[] = "WebView.ExecuteScript window.__zentavoFarewell = false";

class CloseToTray : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableA("ZENTAVO_FAKE_WEBVIEW2_LOG", logPath().c_str());
    SetEnvironmentVariableA("ZENTAVO_FAKE_WEBVIEW2_SCRIPT_RESULT", nullptr);  // "true"
    auto created = create(true, nullptr);
    ASSERT_TRUE(created.has_value()) << created.error().message;
    window_ = *created;
    hwnd_ = static_cast<HWND>(nativeHandle(*window_));
  }
  void TearDown() override { destroy(window_); }

  // Runs the loop until `done` or for `ms` at most; false at the time-out.
  template <class Done>
  bool pump(Done done, int ms = 5000) {
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms);
    MSG msg;
    while (!done()) {
      if (GetTickCount64() > until) return false;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return done();
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      Sleep(10);
    }
    return true;
  }

  Window* window_ = nullptr;
  HWND hwnd_ = nullptr;
};

TEST_F(CloseToTray, AKeptCloseHidesTheWindowAfterThePagesFarewellAndRunGoesOn) {
  int asked = 0;
  setKeepOnClose(*window_, [&] {
    ++asked;
    return true;
  });
  const std::size_t farewellsBefore = count(readLog(), kFarewell);
  SendMessageW(hwnd_, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(hwnd_));
  ASSERT_TRUE(pump([&] { return asked > 0; }));
  EXPECT_EQ(count(readLog(), kFarewell), farewellsBefore + 1) << "the page saved first";
  EXPECT_TRUE(IsWindow(hwnd_));
  EXPECT_FALSE(IsWindowVisible(hwnd_));
  EXPECT_EQ(nativeHandle(*window_), hwnd_);

  // A second start of the folder, or the tray's Show, brings it back.
  present(*window_);
  EXPECT_TRUE(IsWindowVisible(hwnd_));

  // Closed again: asked again, hidden again.
  SendMessageW(hwnd_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(pump([&] { return asked > 1; }));
  EXPECT_FALSE(IsWindowVisible(hwnd_));
  EXPECT_TRUE(IsWindow(hwnd_));
}

TEST_F(CloseToTray, AnUnkeptCloseEndsTheWindowAsBefore) {
  setKeepOnClose(*window_, [] { return false; });
  PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  run(*window_);
  EXPECT_EQ(nativeHandle(*window_), nullptr);
}

TEST_F(CloseToTray, QuitEndsRunWithThePagesFarewellAlsoFromTheTray) {
  setKeepOnClose(*window_, [] { return true; });
  SendMessageW(hwnd_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(pump([&] { return count(readLog(), kFarewell) > 0 && !IsWindowVisible(hwnd_); }));
  pump([] { return false; }, 300);  // the farewell's end: hidden, kept
  ASSERT_TRUE(IsWindow(hwnd_));
  const std::size_t farewellsBefore = count(readLog(), kFarewell);
  dispatch(*window_, [this] { quit(*window_); });
  run(*window_);
  EXPECT_EQ(nativeHandle(*window_), nullptr);
  EXPECT_EQ(count(readLog(), kFarewell), farewellsBefore + 1) << "the page saved again";
}

TEST_F(CloseToTray, TheTraysClickShowsTheWindowInFrontOrHidesIt) {
  ASSERT_TRUE(IsWindowVisible(hwnd_));
  SetForegroundWindow(hwnd_);
  ASSERT_EQ(GetForegroundWindow(), hwnd_);
  toggleShown(*window_);
  EXPECT_FALSE(IsWindowVisible(hwnd_)) << "in front: hidden";
  toggleShown(*window_);
  EXPECT_TRUE(IsWindowVisible(hwnd_)) << "hidden: shown";
  EXPECT_EQ(GetForegroundWindow(), hwnd_) << "and in front";

  // Behind another window for a while: brought to the front, not hidden.
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                               200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  SetForegroundWindow(other);
  pump([] { return false; }, 700);
  toggleShown(*window_);
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  EXPECT_EQ(GetForegroundWindow(), hwnd_);

  // Minimized: restored.
  ShowWindow(hwnd_, SW_MINIMIZE);
  pump([] { return false; }, 700);
  toggleShown(*window_);
  EXPECT_FALSE(IsIconic(hwnd_));
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  DestroyWindow(other);
}

}  // namespace
}  // namespace zentavo::window
