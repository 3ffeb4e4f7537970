// The Win32 window shell with real windows (under Wine and Xvfb in the
// build) and the fake WebView2 runtime, WebView2Loader.dll, placed beside
// this test program. The fake logs every call it receives to a file, which
// the tests read back.
#include "window/shell.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/placement_print.h"
#include "os/win32/utf16.h"
#include "window/dpi_scale.h"
#include "window/formats_locale.h"

namespace zentavo::window::win32 {
namespace {

std::string logPath() {
  static const std::string path = [] {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "zentavo-shell-test-" + std::to_string(GetCurrentProcessId()) +
           ".log";
  }();
  return path;
}

// The fake's log from `offset` on.
std::string readLog(std::size_t offset) {
  std::ifstream in(logPath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  return offset < all.size() ? all.substr(offset) : std::string();
}

std::size_t logSize() { return readLog(0).size(); }

void setFake(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setFake("ZENTAVO_FAKE_WEBVIEW2_LOG", logPath().c_str());
    setFake("ZENTAVO_FAKE_WEBVIEW2_FAIL", nullptr);
    setFake("ZENTAVO_FAKE_WEBVIEW2_DELAY_MS", nullptr);
    setFake("ZENTAVO_FAKE_WEBVIEW2_CONTROLLER_DELAY_MS", nullptr);
    setFake("ZENTAVO_FAKE_WEBVIEW2_SCRIPT_DELAY_MS", nullptr);
    setFake("ZENTAVO_FAKE_WEBVIEW2_CLOSE", nullptr);
    setFake("ZENTAVO_FAKE_WEBVIEW2_SCRIPT_RESULT", nullptr);
    offset_ = logSize();
  }
  std::string log() const { return readLog(offset_); }

  std::size_t offset_ = 0;
};

// Runs `action` on the thread's message loop, inside create's wait, once
// the fake has logged `marker` (from `offset` on). One at a time.
struct WhenLogged {
  static inline std::size_t offset = 0;
  static inline const char* marker = nullptr;
  static inline void (*action)(HWND window) = nullptr;

  static void arm(std::size_t from, const char* what, void (*then)(HWND)) {
    offset = from;
    marker = what;
    action = then;
    SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
      if (readLog(offset).find(marker) == std::string::npos) return;
      KillTimer(nullptr, id);
      if (HWND window = FindWindowW(L"ZentavoWindow", nullptr)) action(window);
    });
  }
};

bool quitMessageLeft() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

int countWindows() {
  int count = 0;
  HWND found = nullptr;
  while ((found = FindWindowExW(nullptr, found, L"ZentavoWindow", nullptr)) != nullptr) {
    if (IsWindow(found)) ++count;
  }
  return count;
}

TEST_F(ShellTest, CreateShowsTheWindowAndSetsUpTheWebView) {
  auto created = create(true, nullptr);
  ASSERT_TRUE(created.has_value()) << created.error().message;
  Window* window = *created;
  auto* hwnd = static_cast<HWND>(nativeHandle(*window));
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetWindowTextLengthW(hwnd), 0);
  const auto style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_NE(style & WS_CAPTION, 0);

  const std::string calls = log();
  // While the web view starts, the window is already up: shown, uncaptioned,
  // 640 x 480 at 96 DPI, holding the focus.
  EXPECT_NE(calls.find("CreateCoreWebView2Controller visible 1 caption '' window 640x480 focus 1"),
            std::string::npos)
      << calls;
  EXPECT_NE(calls.find("apartment STA"), std::string::npos) << calls;
  EXPECT_NE(calls.find("Settings.put_AreDevToolsEnabled 1"), std::string::npos);
  EXPECT_NE(calls.find("Settings.put_IsStatusBarEnabled 0"), std::string::npos);
  // The page learns the locale of the user's regional format with it.
  wchar_t localeName[LOCALE_NAME_MAX_LENGTH] = {};
  ASSERT_GT(GetUserDefaultLocaleName(localeName, LOCALE_NAME_MAX_LENGTH), 0);
  const std::string formats =
      formatsLocaleScript(languageTagOfWindowsLocale(os::win32::toUtf8(localeName)));
  ASSERT_FALSE(formats.empty()) << os::win32::toUtf8(localeName);
  EXPECT_NE(calls.find("AddScriptToExecuteOnDocumentCreated "
                       "window.external={invoke:s=>window.chrome.webview.postMessage(s)};" +
                       formats + " handler=set"),
            std::string::npos)
      << calls;
  // The script is ready only once its registration has completed; create
  // waits for that, and shows the web view after it.
  const auto scriptReady = calls.find("AddScriptCompleted 1\n");
  ASSERT_NE(scriptReady, std::string::npos) << calls;
  EXPECT_GT(calls.find("Controller.put_IsVisible 1"), scriptReady) << calls;
  EXPECT_GT(calls.find("Controller.MoveFocus 0"), scriptReady) << calls;
  // The handlers the host made answer QueryInterface as COM requires.
  EXPECT_EQ(calls.find("HandlerIdentity") == std::string::npos ? "none" : "some", "some");
  EXPECT_EQ(calls.find("broken"), std::string::npos) << calls;
  // Only the settings asked for change; the rest keep the runtime's default.
  EXPECT_EQ(calls.find("put_AreDefaultContextMenusEnabled"), std::string::npos);

  setTitle(*window, "Zentavo \xC3\xBC");  // UTF-8 in, UTF-16 caption out
  wchar_t caption[64] = {};
  GetWindowTextW(hwnd, caption, 64);
  EXPECT_EQ(std::wstring(caption), L"Zentavo \u00FC");

  setSize(*window, 1400, 900, SizeHint::none);
  RECT client{};
  GetClientRect(hwnd, &client);
  const int dpi = static_cast<int>(GetDpiForWindow(hwnd));
  EXPECT_EQ(client.right - client.left, scaleForDpi(1400, dpi));
  EXPECT_EQ(client.bottom - client.top, scaleForDpi(900, dpi));
  EXPECT_NE(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_THICKFRAME, 0);
  EXPECT_NE(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX, 0);
  // The web view follows the client area.
  const std::string bounds =
      "put_Bounds 0 0 " + std::to_string(client.right) + " " + std::to_string(client.bottom);
  EXPECT_NE(log().find(bounds), std::string::npos) << log();

  setSize(*window, 800, 600, SizeHint::fixed);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_THICKFRAME, 0);

  destroy(window);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_NE(log().find("Controller.Close"), std::string::npos);
}

TEST_F(ShellTest, DispatchRunsTasksInOrderOnTheWindowThreadOnceTheLoopRuns) {
  auto created = create(true, nullptr);
  ASSERT_TRUE(created.has_value()) << created.error().message;
  Window* window = *created;
  const DWORD mainThread = GetCurrentThreadId();

  std::vector<int> order;
  bool allOnMainThread = true;
  auto record = [&](int n) {
    return [&, n] {
      order.push_back(n);
      allOnMainThread = allOnMainThread && GetCurrentThreadId() == mainThread;
    };
  };
  for (int n = 0; n < 50; ++n) dispatch(*window, record(n));
  // Dispatch from another thread joins the same queue, after those above.
  std::thread([&] {
    for (int n = 50; n < 100; ++n) dispatch(*window, record(n));
  }).join();
  dispatch(*window, [&] {
    order.push_back(100);
    // The handle is valid from inside the loop (the icon step relies on it).
    PostMessageW(static_cast<HWND>(nativeHandle(*window)), WM_CLOSE, 0, 0);
  });
  EXPECT_TRUE(order.empty()) << "a task ran before the loop started";

  run(*window);  // returns once WM_CLOSE has destroyed the window
  EXPECT_EQ(nativeHandle(*window), nullptr);
  std::vector<int> expected;
  for (int n = 0; n <= 100; ++n) expected.push_back(n);
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(allOnMainThread);

  // Still queued when destroy comes: destroy runs it, with no window left.
  bool late = false;
  void* handleSeenLate = reinterpret_cast<void*>(1);
  dispatch(*window, [&] {
    late = true;
    handleSeenLate = nativeHandle(*window);
  });
  destroy(window);
  EXPECT_TRUE(late);
  EXPECT_EQ(handleSeenLate, nullptr);
}

TEST_F(ShellTest, ClosingTheWindowWhileTheWebViewStartsFailsCreate) {
  setFake("ZENTAVO_FAKE_WEBVIEW2_DELAY_MS", "1500");
  // A thread timer fires inside create's wait and closes the empty window,
  // as a user would.
  const UINT_PTR timer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (HWND window = FindWindowW(L"ZentavoWindow", nullptr)) PostMessageW(window, WM_CLOSE, 0, 0);
  });
  ASSERT_NE(timer, 0u);
  auto created = create(true, nullptr);
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().message, "the window was closed while the web view was starting");
  EXPECT_EQ(countWindows(), 0);
  EXPECT_FALSE(quitMessageLeft());

  // The environment's late answer is dropped without harm; a new window
  // can be made afterwards.
  MSG msg;
  const DWORD until = GetTickCount() + 2500;
  while (GetTickCount() < until) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(20);
  }
  setFake("ZENTAVO_FAKE_WEBVIEW2_DELAY_MS", nullptr);
  auto again = create(false, nullptr);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_NE(log().find("Settings.put_AreDevToolsEnabled 0"), std::string::npos);
  destroy(*again);
}

TEST_F(ShellTest, AFailingWebViewFailsCreateAndLeavesNoWindow) {
  struct Case {
    const char* failure;
    const char* message;
  };
  const Case cases[] = {
      {"environment", "cannot create the WebView2 environment (0x80070002)"},
      {"controller", "cannot create the WebView2 controller (0x80004005)"},
      {"settings", "cannot set up the web view (0x80004005)"},
      // The script's registration failing in its completion is one of them.
      {"script", "cannot set up the web view (0x80004005)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    setFake("ZENTAVO_FAKE_WEBVIEW2_FAIL", c.failure);
    auto created = create(true, nullptr);
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().message, c.message);
    EXPECT_EQ(countWindows(), 0);
    EXPECT_FALSE(quitMessageLeft());
  }
}

TEST_F(ShellTest, CreateWaitsForTheStartupScriptsRegistration) {
  setFake("ZENTAVO_FAKE_WEBVIEW2_SCRIPT_DELAY_MS", "800");
  const DWORD started = GetTickCount();
  auto created = create(true, nullptr);
  ASSERT_TRUE(created.has_value()) << created.error().message;
  EXPECT_GE(GetTickCount() - started, 700u);
  const std::string calls = log();
  const auto scriptReady = calls.find("AddScriptCompleted 1\n");
  ASSERT_NE(scriptReady, std::string::npos) << calls;
  EXPECT_GT(calls.find("Controller.put_IsVisible 1"), scriptReady) << calls;
  destroy(*created);
}

TEST_F(ShellTest, ClosingTheWindowWhileTheControllerIsCreatedFailsCreateAndLeavesNoQuit) {
  // As the runtime does, the fake fails the creation with E_ABORT from
  // inside DestroyWindow.
  setFake("ZENTAVO_FAKE_WEBVIEW2_CONTROLLER_DELAY_MS", "3000");
  WhenLogged::arm(offset_, "Environment.CreateCoreWebView2Controller",
                  [](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); });
  auto created = create(true, nullptr);
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().message, "the window was closed while the web view was starting");
  EXPECT_NE(log().find("ControllerCompleted aborting"), std::string::npos) << log();
  EXPECT_EQ(countWindows(), 0);
  // A quit message left behind would end the next loop of this thread at
  // once: the next create's wait, or run.
  EXPECT_FALSE(quitMessageLeft());

  setFake("ZENTAVO_FAKE_WEBVIEW2_CONTROLLER_DELAY_MS", nullptr);
  auto again = create(true, nullptr);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  destroy(*again);
}

TEST_F(ShellTest, ActivationGivesTheFocusToTheWindowAndThenToTheWebView) {
  // While the web view starts, the window itself takes the focus.
  setFake("ZENTAVO_FAKE_WEBVIEW2_CONTROLLER_DELAY_MS", "1000");
  static bool focusedWhileStarting = false;
  focusedWhileStarting = false;
  WhenLogged::arm(offset_, "Environment.CreateCoreWebView2Controller", [](HWND window) {
    SetFocus(nullptr);
    SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
    focusedWhileStarting = GetFocus() == window;
  });
  auto created = create(true, nullptr);
  ASSERT_TRUE(created.has_value()) << created.error().message;
  EXPECT_TRUE(focusedWhileStarting);

  // Once it has started, the web view's own window takes it.
  auto* hwnd = static_cast<HWND>(nativeHandle(**created));
  SetFocus(nullptr);
  const std::size_t before = logSize();
  SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_NE(readLog(before).find("Controller.MoveFocus 0"), std::string::npos);
  HWND focus = GetFocus();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(GetParent(focus), hwnd);
  wchar_t name[64] = {};
  GetClassNameW(focus, name, 64);
  EXPECT_EQ(std::wstring(name), L"FakeWebView2Child");
  destroy(*created);
}

TEST_F(ShellTest, PresentBringsTheWindowToTheFront) {
  struct Case {
    const char* name;
    bool minimized;
  };
  const std::vector<Case> cases = {{"behind another window", false}, {"minimized", true}};
  auto created = create(true, nullptr);
  ASSERT_TRUE(created.has_value()) << created.error().message;
  auto* hwnd = static_cast<HWND>(nativeHandle(**created));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    if (c.minimized) ShowWindow(hwnd, SW_MINIMIZE);
    SetForegroundWindow(other);
    ASSERT_EQ(IsIconic(hwnd) != FALSE, c.minimized);
    ASSERT_NE(GetForegroundWindow(), hwnd);
    const std::size_t before = logSize();
    present(**created);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_EQ(GetForegroundWindow(), hwnd);
    // Activation hands the focus to the web view, which is shown again.
    const std::string calls = readLog(before);
    EXPECT_NE(calls.find("Controller.MoveFocus"), std::string::npos);
    if (c.minimized) {
      EXPECT_NE(calls.find("Controller.put_IsVisible 1"), std::string::npos);
    }
    DestroyWindow(other);
  }
  destroy(*created);
}

// A close hides the window at once, asks the page to finish, and destroys
// the window when the page says it has, or when the grace is over.
TEST_F(ShellTest, AClosedWindowWaitsForThePagesFarewellForAWhile) {
  struct Case {
    const char* name;
    const char* answer;         // what the page's flag reads
    bool endsAtTheFirstAnswer;  // else at the end of the grace
  };
  const Case cases[] = {
      {"the page has finished", "true", true},
      {"the page never finishes", "false", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setFake("ZENTAVO_FAKE_WEBVIEW2_SCRIPT_RESULT", c.answer);
    const std::size_t before = logSize();
    auto created = create(true, nullptr);
    ASSERT_TRUE(created.has_value()) << created.error().message;
    Window* window = *created;
    const HWND hwnd = static_cast<HWND>(nativeHandle(*window));
    bool hiddenAtOnce = false;
    dispatch(*window, [&] {
      SendMessageW(hwnd, WM_CLOSE, 0, 0);
      hiddenAtOnce = IsWindow(hwnd) && !IsWindowVisible(hwnd);
    });
    run(*window);
    EXPECT_TRUE(hiddenAtOnce);
    EXPECT_EQ(nativeHandle(*window), nullptr);
    destroy(window);
    const std::string calls = readLog(before);
    EXPECT_NE(calls.find("WebView.ExecuteScript window.__zentavoFarewell = false"),
              std::string::npos)
        << calls;
    EXPECT_NE(calls.find("HandlerIdentity ScriptCompleted ok"), std::string::npos);
    std::size_t polls = 0;
    for (std::size_t at = 0;
         (at = calls.find("WebView.ExecuteScript window.__zentavoFarewell !== false", at)) !=
         std::string::npos;
         ++at) {
      ++polls;
    }
    // Without an answer of "true", run returned all the same: the grace ended it.
    if (c.endsAtTheFirstAnswer) {
      EXPECT_EQ(polls, 1u) << calls;
    }
  }
}

TEST_F(ShellTest, ThePageMeetsTheEchoAndTheClipboardGrant) {
  auto created = create(true, nullptr);
  ASSERT_TRUE(created.has_value()) << created.error().message;
  Window* window = *created;
  setFake("ZENTAVO_FAKE_WEBVIEW2_CLOSE", "after-page");
  // Nothing listens there: the fake's fetch fails, and the page still plays.
  navigate(*window, "http://127.0.0.1:9/index.html");
  run(*window);
  destroy(window);

  const std::string calls = log();
  EXPECT_NE(calls.find("WebView.Navigate http://127.0.0.1:9/index.html"), std::string::npos);
  // A string message comes back unchanged, as a string; a JSON value does not.
  EXPECT_NE(calls.find("WebView.PostWebMessageAsString ping from page"), std::string::npos)
      << calls;
  EXPECT_EQ(calls.find("PostWebMessageAsJson"), std::string::npos);
  EXPECT_EQ(calls.find("PostWebMessageAsString {"), std::string::npos);
  EXPECT_NE(calls.find("Permission 6 from http://127.0.0.1:9/ answered 1"), std::string::npos)
      << calls;
  EXPECT_NE(calls.find("Permission 3 from http://127.0.0.1:9/ answered 0"), std::string::npos);
  EXPECT_NE(calls.find("Permission 6 from https://example.com/ answered 0"), std::string::npos);
}

// Only the host's page acts, and the web view stays on it. The runtime
// raises what a page, a link or a drop would start: every navigation to
// another origin is cancelled and every new window handled without one;
// the Maps link the user clicked, and the one they opened in a new window,
// go to the opener, nothing else; a foreign document's message during a
// navigation of the host's own page reaches no handler (its echo alone).
TEST_F(ShellTest, OnlyTheHostsPageActsAndTheWindowStaysOnIt) {
  auto created = create(true, nullptr);
  ASSERT_TRUE(created.has_value()) << created.error().message;
  Window* window = *created;
  std::vector<std::string> handled;
  setMessageHandler(*window, [&handled](std::string_view message) -> std::optional<std::string> {
    handled.emplace_back(message);
    return std::string("answered");
  });
  std::vector<std::string> opened;
  setLinkOpener(*window, [&opened](std::string_view url) { opened.emplace_back(url); });
  setFake("ZENTAVO_FAKE_WEBVIEW2_CLOSE", "after-page");
  setFake("ZENTAVO_FAKE_WEBVIEW2_LEAD", "1");
  navigate(*window, "http://127.0.0.1:9/index.html");
  run(*window);
  destroy(window);
  setFake("ZENTAVO_FAKE_WEBVIEW2_LEAD", nullptr);

  const std::string calls = log();
  struct Case {
    const char* line;
  };
  const Case cases[] = {
      {"Lead a dropped link to https://example.com/ cancelled\n"},
      {"Lead a script to https://example.com/ cancelled\n"},
      {"Lead a clicked Maps link to https://www.google.com/maps/place/Oslo cancelled\n"},
      {"Lead a redirect to https://example.com/ cancelled\n"},
      {"Lead window.open to https://example.com/ handled\n"},
      {"Lead a Maps link with a target to https://www.google.com/maps/place/Oslo handled\n"},
      {"Lead the page again to http://127.0.0.1:9/ went ahead\n"},
      {"WebView.PostWebMessageAsString {\"window\":\"mini\",\"on\":true}\n"},
      {"WebView shows http://127.0.0.1:9/\n"},
  };
  for (const Case& c : cases) EXPECT_NE(calls.find(c.line), std::string::npos) << c.line << calls;
  // The opener hears what the user followed: the dropped link is the
  // user's too, and goes there as well (the opener opens place pages only).
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/",
                                              "https://www.google.com/maps/place/Oslo",
                                              "https://www.google.com/maps/place/Oslo"}));
  EXPECT_EQ(std::find(handled.begin(), handled.end(), R"({"window":"mini","on":true})"),
            handled.end());
}

// The primary monitor's work area, in pixels (at 96 DPI, logical ones).
Rect primaryWorkArea() {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT& w = info.rcWork;
  return Rect{w.left, w.top, w.right - w.left, w.bottom - w.top};
}

// The frame that the shell's window style puts around a client area.
SIZE frameThickness() {
  RECT r{0, 0, 0, 0};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// The window's normal frame position and client size, as Windows reports
// them, and whether it is maximized.
Placement shownPlacement(HWND hwnd) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(hwnd, &wp);
  const SIZE frame = frameThickness();
  const RECT& r = wp.rcNormalPosition;
  return Placement{Point{static_cast<int>(r.left), static_cast<int>(r.top)},
                   {static_cast<int>(r.right - r.left - frame.cx),
                    static_cast<int>(r.bottom - r.top - frame.cy)},
                   IsZoomed(hwnd) != FALSE};
}

// A restart gives back the place that the window had when it closed: the
// record that placement() reads is the one that create applies, kept on
// the screen.
TEST_F(ShellTest, APlacementComesBackAsItWasShown) {
  const Rect work = primaryWorkArea();
  const SIZE frame = frameThickness();
  struct Case {
    const char* what;
    Placement start;
    Placement shown;
  };
  const Case cases[] = {
      {"moved and resized",
       {Point{200, 50}, {1000, 600}, false},
       {Point{200, 50}, {1000, 600}, false}},
      {"maximized", {Point{200, 50}, {1000, 600}, true}, {Point{200, 50}, {1000, 600}, true}},
      {"off every monitor: on the primary one, whole",
       {Point{9000, 7000}, {1000, 700}, false},
       {Point{work.x + work.width - 1000 - frame.cx, work.y + work.height - 700 - frame.cy},
        {1000, 700},
        false}},
      {"above and left of the screen: pulled in",
       {Point{-3000, -2000}, {800, 600}, false},
       {Point{work.x, work.y}, {800, 600}, false}},
      {"larger than the screen: shrunk to it",
       {Point{0, 0}, {work.width + 500, work.height + 300}, false},
       {Point{work.x, work.y}, {work.width - frame.cx, work.height - frame.cy}, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto created = create(true, nullptr, WindowStart{c.start, std::nullopt});
    ASSERT_TRUE(created.has_value()) << created.error().message;
    auto* hwnd = static_cast<HWND>(nativeHandle(**created));
    EXPECT_EQ(shownPlacement(hwnd), c.shown);
    EXPECT_EQ(placement(**created), c.shown);
    destroy(*created);
  }
}

// The user moves, resizes and maximizes the window, then closes it: what
// placement() reads after the close is the normal place and the maximized
// state, ready to be stored.
TEST_F(ShellTest, TheLastPlaceOutlivesTheWindow) {
  auto created =
      create(true, nullptr, WindowStart{Placement{Point{100, 100}, {900, 600}, false}, {}});
  ASSERT_TRUE(created.has_value()) << created.error().message;
  Window* window = *created;
  auto* hwnd = static_cast<HWND>(nativeHandle(*window));
  const SIZE frame = frameThickness();
  SetWindowPos(hwnd, nullptr, 240, 130, 1010 + frame.cx, 640 + frame.cy, SWP_NOZORDER);
  ShowWindow(hwnd, SW_MAXIMIZE);
  EXPECT_EQ(placement(*window), (Placement{Point{240, 130}, {1010, 640}, true}));
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_EQ(placement(*window), (Placement{Point{240, 130}, {1010, 640}, false}));
  ShowWindow(hwnd, SW_MAXIMIZE);
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  run(*window);
  EXPECT_EQ(nativeHandle(*window), nullptr);
  EXPECT_EQ(placement(*window), (Placement{Point{240, 130}, {1010, 640}, true}));
  destroy(window);
}

// The mini window: the shell's primitives set the window's extended style
// and its place, and give both back.
TEST_F(ShellTest, TopmostAndAPlacementOfTheHostsOwn) {
  auto created =
      create(true, nullptr, WindowStart{Placement{Point{100, 100}, {900, 600}, false}, {}});
  ASSERT_TRUE(created.has_value()) << created.error().message;
  Window* window = *created;
  auto* hwnd = static_cast<HWND>(nativeHandle(*window));
  const auto topmost = [hwnd] {
    return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  };
  EXPECT_FALSE(topmost());
  ShowWindow(hwnd, SW_MAXIMIZE);
  setPlacement(*window, Placement{Point{300, 40}, {320, 440}, false});
  setTopmost(*window, true);
  EXPECT_TRUE(topmost());
  EXPECT_EQ(shownPlacement(hwnd), (Placement{Point{300, 40}, {320, 440}, false}));
  // Without a position it stays where it is; maximized again as it was.
  setTopmost(*window, false);
  setPlacement(*window, Placement{std::nullopt, {900, 600}, true});
  EXPECT_FALSE(topmost());
  EXPECT_EQ(shownPlacement(hwnd), (Placement{Point{300, 40}, {900, 600}, true}));
  destroy(window);
}

// The first start's size (kFirstSize, larger than the 1366x768 desktop of
// the tests) at the system's position fits the screen: the whole window is
// on it, whether the size comes with create or from setSize after it.
TEST_F(ShellTest, TheFirstWindowFitsTheScreen) {
  const Rect work = primaryWorkArea();
  const SIZE frame = frameThickness();
  for (const bool sizedLater : {false, true}) {
    SCOPED_TRACE(sizedLater ? "setSize" : "create");
    const WindowStart start{
        sizedLater ? std::nullopt : std::optional(Placement{std::nullopt, kFirstSize, false}),
        std::nullopt};
    auto created = create(true, nullptr, start);
    ASSERT_TRUE(created.has_value()) << created.error().message;
    if (sizedLater) setSize(**created, kFirstSize.width, kFirstSize.height, SizeHint::none);
    auto* hwnd = static_cast<HWND>(nativeHandle(**created));
    RECT shown{};
    GetWindowRect(hwnd, &shown);
    EXPECT_GE(shown.left, work.x);
    EXPECT_GE(shown.top, work.y);
    EXPECT_LE(shown.right, work.x + work.width);
    EXPECT_LE(shown.bottom, work.y + work.height);
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, std::min(long{kFirstSize.width}, work.width - frame.cx));
    EXPECT_EQ(client.bottom, std::min(long{kFirstSize.height}, work.height - frame.cy));
    destroy(*created);
  }
}

// While the web view starts, the window is the page's background colour,
// and the runtime is given it twice: in its environment before it starts,
// and as the controller's default background before the page.
TEST_F(ShellTest, ThePagesBackgroundFromTheFirstFrame) {
  struct Case {
    Theme theme;
    const char* argb;
  };
  const Case cases[] = {{Theme::light, "FFF3F5F8"}, {Theme::dark, "FF0D1117"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argb);
    const std::size_t from = logSize();
    static COLORREF whileStarting = 0;
    whileStarting = CLR_INVALID;
    setFake("ZENTAVO_FAKE_WEBVIEW2_CONTROLLER_DELAY_MS", "500");
    WhenLogged::arm(from, "Environment.CreateCoreWebView2Controller", [](HWND window) {
      RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
      HDC dc = GetDC(window);
      whileStarting = GetPixel(dc, 20, 20);
      ReleaseDC(window, dc);
    });
    auto created = create(true, nullptr, WindowStart{std::nullopt, c.theme});
    ASSERT_TRUE(created.has_value()) << created.error().message;
    const Rgb expected = pageBackground(c.theme);
    EXPECT_EQ(whileStarting, RGB(expected.red, expected.green, expected.blue));
    const std::string calls = readLog(from);
    EXPECT_NE(calls.find(std::string("Environment WEBVIEW2_DEFAULT_BACKGROUND_COLOR ") + c.argb),
              std::string::npos)
        << calls;
    const auto colour = calls.find(std::string("Controller.put_DefaultBackgroundColor ") + c.argb);
    EXPECT_NE(colour, std::string::npos) << calls;
    EXPECT_LT(colour, calls.find("Controller.put_IsVisible 1")) << calls;
    destroy(*created);
  }
}

}  // namespace
}  // namespace zentavo::window::win32
