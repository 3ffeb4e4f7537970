// The window shell on Windows: a Win32 top-level window whose client area
// is a WebView2 controller, driven from the thread that called create.
//
// Until the page paints, the window erases to the page's background colour,
// and the web view draws it under the page (the controller's default
// background, and WEBVIEW2_DEFAULT_BACKGROUND_COLOR for the runtime's own
// first frames, which the controller's colour does not yet reach).
#include "window/shell.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "os/executable_path.h"
#include "os/win32/known_folder.h"
#include "os/win32/proc.h"
#include "os/win32/utf16.h"
#include "window/win32/com_callback.h"
#include "window/win32/com_ptr.h"
#include "window/dpi_scale.h"
#include "window/formats_locale.h"
#include "window/win32/environment_options.h"
#include "window/page_origin.h"
#include "window/task_queue.h"
#include "window/title_bar_theme.h"
#include "window/win32/webview2.h"
#include "window/win32/webview2_runtime.h"
#include "window/win32/window_dpi_win32.h"
#include "window/win32/window_placement_win32.h"

namespace zentavo::window {
namespace {

namespace wv = win32::webview2;
using win32::ComCallback;
using win32::ComPtr;
using win32::displayMonitors;
using win32::findWebView2Runtime;
using win32::frameFor;
using win32::kTargetCompatibleBrowserVersion;
using win32::makeEnvironmentOptions;
using win32::outerSize;
using win32::readPlacement;
using win32::WebView2Runtime;
using win32::windowDpi;

constexpr wchar_t kWindowClass[] = L"ZentavoWindow";
constexpr wchar_t kDispatchClass[] = L"ZentavoDispatch";
constexpr UINT kRunTask = WM_APP + 1;
constexpr UINT_PTR kFarewellTimer = 1;
constexpr UINT kFarewellPollMs = 50;
constexpr int kStartWidth = 640;
constexpr int kStartHeight = 480;

constexpr char kClosedWhileStarting[] = "the window was closed while the web view was starting";

// The page's farewell at a close. ExecuteScript answers as soon as a script
// returns, not when a promise it made settles: the end is left in a flag,
// which kFarewellOverScript reads. A page that has been replaced since has
// no flag, and nothing left to finish.
constexpr wchar_t kBeforeCloseScript[] =
    L"window.__zentavoFarewell = false;"
    L"(async () => {"
    L"  try {"
    L"    if (typeof window.zentavoBeforeClose === 'function') await window.zentavoBeforeClose();"
    L"  } catch (e) {}"
    L"  window.__zentavoFarewell = true;"
    L"})(); 0";
constexpr wchar_t kFarewellOverScript[] = L"window.__zentavoFarewell !== false";

constexpr wchar_t kExternalInvokeScript[] =
    L"window.external={invoke:s=>window.chrome.webview.postMessage(s)}";

constexpr wchar_t kRuntimeMissingText[] =
    L"Zentavo needs the Microsoft Edge WebView2 Runtime, which was not found on this "
    L"computer.\n\n"
    L"Download and install the Evergreen WebView2 Runtime from\n"
    L"https://go.microsoft.com/fwlink/p/?LinkId=2124703\n"
    L"(or see https://developer.microsoft.com/microsoft-edge/webview2/), then start "
    L"Zentavo again.";

// The minimum version comes from the one place that names it.
std::wstring runtimeTooOldText() {
  return std::wstring(L"Zentavo needs the Microsoft Edge WebView2 Runtime, version ") +
         kTargetCompatibleBrowserVersion +
         L" or later; the runtime on this computer is older.\n\n"
         L"Download and install the current Evergreen WebView2 Runtime from\n"
         L"https://go.microsoft.com/fwlink/p/?LinkId=2124703\n"
         L"(or see https://developer.microsoft.com/microsoft-edge/webview2/), then start "
         L"Zentavo again.";
}

// Procedures that older Windows lacks, declared here because the SDK
// headers hide them behind version macros.
using DpiContext = HANDLE;
using SetProcessDpiAwarenessContextFn = BOOL WINAPI(DpiContext);
using SetProcessDpiAwarenessFn = HRESULT WINAPI(int);
using SetProcessDPIAwareFn = BOOL WINAPI();
using GetUserDefaultLocaleNameFn = int WINAPI(LPWSTR, int);
using DwmSetWindowAttributeFn = HRESULT WINAPI(HWND, DWORD, LPCVOID, DWORD);

const DpiContext kPerMonitorAwareV2 = reinterpret_cast<DpiContext>(static_cast<INT_PTR>(-4));
const DpiContext kPerMonitorAware = reinterpret_cast<DpiContext>(static_cast<INT_PTR>(-3));
constexpr int kProcessPerMonitorDpiAware = 2;
constexpr DWORD kDwmUseImmersiveDarkMode = 20;
constexpr DWORD kDwmUseImmersiveDarkModeBefore20H1 = 19;

std::string describe(const char* what, HRESULT hr) {
  char text[160];
  std::snprintf(text, sizeof text, "%s (0x%08lX)", what, static_cast<unsigned long>(hr));
  return text;
}

}  // namespace

class Window {
 public:
  HWND hwnd = nullptr;            // the top-level window; null once destroyed
  HWND dispatchWindow = nullptr;  // message-only window that runs dispatched tasks
  bool comInitialized = false;
  bool closed = false;         // the top-level window is being or has been destroyed
  bool quitOnDestroy = false;  // from create's success until destroy begins
  int dpi = kBaseDpi;
  SizeHint hint = SizeHint::none;
  SIZE minSize{};  // logical pixels; 0 = no limit
  SIZE maxSize{};
  ComPtr<wv::ICoreWebView2Environment> environment;
  ComPtr<wv::ICoreWebView2Controller> controller;
  ComPtr<wv::ICoreWebView2> webview;
  std::string pageURL;  // the last URL navigated to, UTF-8
  TaskQueue tasks;
  Rgb background;  // the page's, until it paints
  HBRUSH backgroundBrush = nullptr;
  Placement closedPlacement;  // as the window was when it was closed
  // From a close by the user until the window is destroyed: the page is
  // finishing, until kPageCloseGraceMs after `farewellSince` at most.
  bool farewell = false;
  bool farewellAsked = false;  // a poll of the page's flag is unanswered
  ULONGLONG farewellSince = 0;
  MessageHandler handler;  // the host's part in the page's messages
  LinkOpener linkOpener;   // where a refused link the user followed goes
  // Where a close may only hide the window (setKeepOnClose), and whether
  // this farewell ends the program whatever it says (quit).
  std::function<bool()> keepOnClose;
  bool quitting = false;
  ULONGLONG deactivatedAt = 0;  // when the window last stopped being the active one
};

namespace {

// What create waits for. The web view's callbacks hold it beyond create's
// return, so a late answer after a failed start finds `window` null and
// only cleans up after itself.
struct Startup {
  Window* window = nullptr;
  bool devTools = true;
  Rgb background;
  bool done = false;
  std::optional<base::Error> error;

  void fail(base::Error e) {
    if (!done) error = std::move(e);
    done = true;
  }
};

using ControllerCompleted =
    ComCallback<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                wv::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                wv::ICoreWebView2Controller*>;
using EnvironmentCompleted =
    ComCallback<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                wv::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                wv::ICoreWebView2Environment*>;
using ScriptAdded =
    ComCallback<wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                wv::IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                LPCWSTR>;
using MessageReceived =
    ComCallback<wv::ICoreWebView2WebMessageReceivedEventHandler,
                wv::IID_ICoreWebView2WebMessageReceivedEventHandler, wv::ICoreWebView2*,
                wv::ICoreWebView2WebMessageReceivedEventArgs*>;
using ScriptCompleted =
    ComCallback<wv::ICoreWebView2ExecuteScriptCompletedHandler,
                wv::IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using PermissionRequested =
    ComCallback<wv::ICoreWebView2PermissionRequestedEventHandler,
                wv::IID_ICoreWebView2PermissionRequestedEventHandler, wv::ICoreWebView2*,
                wv::ICoreWebView2PermissionRequestedEventArgs*>;
using NavigationStarting =
    ComCallback<wv::ICoreWebView2NavigationStartingEventHandler,
                wv::IID_ICoreWebView2NavigationStartingEventHandler, wv::ICoreWebView2*,
                wv::ICoreWebView2NavigationStartingEventArgs*>;
using NewWindowRequested =
    ComCallback<wv::ICoreWebView2NewWindowRequestedEventHandler,
                wv::IID_ICoreWebView2NewWindowRequestedEventHandler, wv::ICoreWebView2*,
                wv::ICoreWebView2NewWindowRequestedEventArgs*>;

// The page's start-up script: window.external.invoke, and the locale of the
// user's regional format, which WebView2's own language (the display
// language's) does not follow.
std::wstring startupScript() {
  std::wstring script = kExternalInvokeScript;
  static auto* const userLocaleName =
      os::win32::procedure<GetUserDefaultLocaleNameFn>(L"kernel32.dll", "GetUserDefaultLocaleName");
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (userLocaleName == nullptr || userLocaleName(name, LOCALE_NAME_MAX_LENGTH) <= 0) return script;
  const std::string formats =
      formatsLocaleScript(languageTagOfWindowsLocale(os::win32::toUtf8(name)));
  if (formats.empty()) return script;
  // A plain language tag and the script around it are ASCII.
  return script + L';' + std::wstring(formats.begin(), formats.end());
}

void makeDpiAware() {
  // Each refusal because awareness is already set (by the manifest, or by
  // an earlier call) leaves the process aware, which is all we want.
  static auto* const setContext = os::win32::procedure<SetProcessDpiAwarenessContextFn>(
      L"user32.dll", "SetProcessDpiAwarenessContext");
  if (setContext != nullptr) {
    if (setContext(kPerMonitorAwareV2) || GetLastError() == ERROR_ACCESS_DENIED) return;
    // Windows 10 before 1703 knows only the first per-monitor mode.
    setContext(kPerMonitorAware);
    return;
  }
  static auto* const setAwareness =
      os::win32::procedure<SetProcessDpiAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness");
  if (setAwareness != nullptr) {
    setAwareness(kProcessPerMonitorDpiAware);
    return;
  }
  static auto* const setAware =
      os::win32::procedure<SetProcessDPIAwareFn>(L"user32.dll", "SetProcessDPIAware");
  if (setAware != nullptr) setAware();
}

void resizeClient(HWND hwnd, int width, int height, int dpi) {
  const SIZE outer = outerSize(hwnd, width, height, dpi);
  SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

std::optional<std::uint32_t> appsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(
          HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
          L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

void applyTitleBarTheme(HWND hwnd) {
  static auto* const setAttribute =
      os::win32::procedure<DwmSetWindowAttributeFn>(L"dwmapi.dll", "DwmSetWindowAttribute");
  if (setAttribute == nullptr) return;
  const BOOL dark = useDarkTitleBar(appsUseLightTheme()) ? TRUE : FALSE;
  // Windows 10 before 20H1 knows the attribute under its old number.
  if (FAILED(setAttribute(hwnd, kDwmUseImmersiveDarkMode, &dark, sizeof dark))) {
    setAttribute(hwnd, kDwmUseImmersiveDarkModeBefore20H1, &dark, sizeof dark);
  }
}

void fitWebView(Window& window) {
  if (!window.controller || window.hwnd == nullptr) return;
  RECT client{};
  GetClientRect(window.hwnd, &client);
  window.controller->put_Bounds(client);
}

// Looked up by name, as the icon and console steps do: ShowWindow may not be
// in the import table.
void showWindow(HWND hwnd, int command) {
  static auto* const show = os::win32::procedure<decltype(ShowWindow)>(L"user32.dll", "ShowWindow");
  if (show != nullptr) show(hwnd, command);
}

Window* windowOf(HWND hwnd) {
  return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The user closed the window. It goes from the screen at once, but the page
// is still given a moment to finish: its last save may still be on its way
// to the host. False when there is no page to wait for.
bool beginFarewell(Window& window) {
  if (window.farewell) return true;
  if (!window.webview) return false;
  auto started = ScriptCompleted::make([](HRESULT, LPCWSTR) { return S_OK; });
  if (FAILED(window.webview->ExecuteScript(kBeforeCloseScript, started.get()))) return false;
  window.farewell = true;
  // Hidden, the window would read as neither maximized nor where it was;
  // one that a close hid already keeps the place it had then.
  if (IsWindowVisible(window.hwnd)) window.closedPlacement = readPlacement(window.hwnd, window.dpi);
  showWindow(window.hwnd, SW_HIDE);
  // Counted from here: hiding can take a while where the window manager
  // is slow to confirm it (under Wine without one, two seconds).
  window.farewellSince = GetTickCount64();
  SetTimer(window.hwnd, kFarewellTimer, kFarewellPollMs, nullptr);
  return true;
}

// The page has finished: the window goes, or stays hidden where a close
// only hides it.
void endFarewell(HWND hwnd) {
  Window* window = windowOf(hwnd);
  if (window != nullptr && !window->quitting && window->keepOnClose && window->keepOnClose()) {
    KillTimer(hwnd, kFarewellTimer);
    window->farewell = false;
    window->farewellAsked = false;
    return;
  }
  DestroyWindow(hwnd);
}

// Asks whether the page has finished, one question at a time; the window
// goes when it has, or when the grace is over. The answer finds the window
// by its handle, which is gone once the window is.
void pollFarewell(Window& window) {
  const HWND hwnd = window.hwnd;
  if (GetTickCount64() - window.farewellSince >= static_cast<ULONGLONG>(kPageCloseGraceMs)) {
    endFarewell(hwnd);
    return;
  }
  if (window.farewellAsked) return;
  auto answered = ScriptCompleted::make([hwnd](HRESULT error, LPCWSTR json) {
    Window* w = IsWindow(hwnd) ? windowOf(hwnd) : nullptr;
    if (w == nullptr) return S_OK;
    w->farewellAsked = false;
    if (SUCCEEDED(error) && json != nullptr && std::wcscmp(json, L"true") == 0 && w->farewell) {
      endFarewell(hwnd);
    }
    return S_OK;
  });
  window.farewellAsked =
      SUCCEEDED(window.webview->ExecuteScript(kFarewellOverScript, answered.get()));
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  auto* window = windowOf(hwnd);
  if (window == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);

  switch (message) {
    case WM_CLOSE:
      if (beginFarewell(*window)) return 0;
      break;
    case WM_TIMER:
      if (wParam != kFarewellTimer) break;
      pollFarewell(*window);
      return 0;
    case WM_SIZE:
      if (window->controller) {
        // Hidden while minimized, on purpose and as Microsoft advises: an
        // invisible web view is not rendered, so nothing is drawn for a
        // window nobody can see.
        window->controller->put_IsVisible(wParam == SIZE_MINIMIZED ? FALSE : TRUE);
        if (wParam != SIZE_MINIMIZED) fitWebView(*window);
      }
      return 0;
    case WM_MOVE:
      // Dialogs and accessibility of the web view follow the parent's place.
      if (window->controller) window->controller->NotifyParentWindowPositionChanged();
      return 0;
    case WM_ACTIVATE:
      // The default processing gives the window itself the focus, all it
      // can hold while the web view starts; the web view then takes the
      // focus over. In this order, so that the default cannot take it back.
      DefWindowProcW(hwnd, message, wParam, lParam);
      if (LOWORD(wParam) == WA_INACTIVE) window->deactivatedAt = GetTickCount64();
      if (LOWORD(wParam) != WA_INACTIVE && window->controller) {
        window->controller->MoveFocus(wv::kMoveFocusProgrammatic);
      }
      return 0;
    case WM_DPICHANGED: {
      const int newDpi = LOWORD(wParam);
      RECT client{};
      GetClientRect(hwnd, &client);
      const int oldDpi = window->dpi;
      window->dpi = newDpi > 0 ? newDpi : kBaseDpi;
      resizeClient(hwnd, rescaleForDpi(client.right - client.left, oldDpi, window->dpi),
                   rescaleForDpi(client.bottom - client.top, oldDpi, window->dpi), window->dpi);
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (lParam != 0 && lstrcmpW(reinterpret_cast<LPCWSTR>(lParam), L"ImmersiveColorSet") == 0) {
        applyTitleBarTheme(hwnd);
      }
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      const int dpi = window->dpi;
      if (window->minSize.cx > 0 && window->minSize.cy > 0) {
        const SIZE outer = outerSize(hwnd, scaleForDpi(static_cast<int>(window->minSize.cx), dpi),
                                     scaleForDpi(static_cast<int>(window->minSize.cy), dpi), dpi);
        info->ptMinTrackSize = POINT{outer.cx, outer.cy};
      }
      if (window->maxSize.cx > 0 && window->maxSize.cy > 0) {
        const SIZE outer = outerSize(hwnd, scaleForDpi(static_cast<int>(window->maxSize.cx), dpi),
                                     scaleForDpi(static_cast<int>(window->maxSize.cy), dpi), dpi);
        info->ptMaxTrackSize = POINT{outer.cx, outer.cy};
      }
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, window->backgroundBrush);
      return 1;
    }
    case WM_DESTROY:
      KillTimer(hwnd, kFarewellTimer);
      if (!window->farewell) window->closedPlacement = readPlacement(hwnd, window->dpi);
      window->closed = true;
      // Only run waits for the quit message. Create's wait sees `closed`
      // itself, and destroy() tears down on purpose: a quit message from
      // either would be left behind for whatever loop runs next.
      if (window->quitOnDestroy) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      window->hwnd = nullptr;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK dispatchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTask) {
    auto* window = windowOf(hwnd);
    // One task per message, so that a task which dispatches another cannot
    // starve the window's own messages.
    if (window != nullptr) {
      if (auto task = window->tasks.pop(); task && *task) (*task)();
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool registerClasses(HINSTANCE instance) {
  static const bool registered = [instance] {
    WNDCLASSEXW top{};
    top.cbSize = sizeof top;
    top.style = CS_HREDRAW | CS_VREDRAW;
    top.lpfnWndProc = windowProc;
    top.hInstance = instance;
    top.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // No class brush: the window erases to the page's colour itself.
    top.hbrBackground = nullptr;
    top.lpszClassName = kWindowClass;
    WNDCLASSEXW dispatch{};
    dispatch.cbSize = sizeof dispatch;
    dispatch.lpfnWndProc = dispatchProc;
    dispatch.hInstance = instance;
    dispatch.lpszClassName = kDispatchClass;
    return RegisterClassExW(&top) != 0 && RegisterClassExW(&dispatch) != 0;
  }();
  return registered;
}

// The roaming application-data folder joined with the executable's file
// name, so that copies of one executable share a profile and a renamed one
// gets its own.
base::Result<std::wstring> profileFolder() {
  const auto appData = os::win32::knownFolder(CSIDL_APPDATA);
  if (!appData)
    return std::unexpected(base::Error::plain("cannot find the roaming application-data folder"));
  const auto executable = os::executablePath();
  if (!executable || !executable->has_filename()) {
    return std::unexpected(base::Error::plain("cannot find the executable's name"));
  }
  std::wstring folder = *appData;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder + executable->filename().wstring();
}

// ------------------------------------------------------------ the web view

HRESULT applySettings(wv::ICoreWebView2& webview, bool devTools) {
  ComPtr<wv::ICoreWebView2Settings> settings;
  HRESULT hr = webview.get_Settings(settings.put());
  if (FAILED(hr)) return hr;
  hr = settings->put_AreDevToolsEnabled(devTools ? TRUE : FALSE);
  if (FAILED(hr)) return hr;
  return settings->put_IsStatusBarEnabled(FALSE);
}

// The handler's answer to a string message from a document of the host's
// page's origin, as the runtime names its sender; nothing for a message that
// is to be echoed.
std::optional<std::wstring> answerMessage(const Window& window, LPCWSTR text,
                                          wv::ICoreWebView2WebMessageReceivedEventArgs& args) {
  if (!window.handler) return std::nullopt;
  LPWSTR source = nullptr;
  const bool fromPage = SUCCEEDED(args.get_Source(&source)) && source != nullptr &&
                        actsOnHost(os::win32::toUtf8(source), window.pageURL);
  CoTaskMemFree(source);
  if (!fromPage) return std::nullopt;
  const std::optional<std::string> answer = window.handler(os::win32::toUtf8(text));
  if (!answer) return std::nullopt;
  auto wide = os::win32::toUtf16(*answer);
  return wide ? std::optional<std::wstring>(std::move(*wide)) : std::nullopt;
}

// A URI the runtime hands over, as UTF-8; empty where there is none.
template <class Args>
std::string uriOf(Args& args) {
  LPWSTR uri = nullptr;
  std::string text;
  if (SUCCEEDED(args.get_Uri(&uri)) && uri != nullptr) text = os::win32::toUtf8(uri);
  CoTaskMemFree(uri);
  return text;
}

// Whether the web view may load `uri`: the host's page, another of its
// origin, or a blob the page made (its downloads, "blob:" and the page's
// origin).
bool staysOnPage(const Window& window, const std::string& uri) {
  if (window.pageURL.empty()) return false;
  std::string_view target(uri);
  if (target.starts_with("blob:")) target.remove_prefix(5);
  return uri == window.pageURL || sameOrigin(target, window.pageURL);
}

// Every navigation away from the host's page is cancelled, and every new
// window handled without one; a link the user followed goes to the opener.
HRESULT keepToThePage(Window& window) {
  Window* self = &window;
  auto navigation = NavigationStarting::make(
      [self](wv::ICoreWebView2*, wv::ICoreWebView2NavigationStartingEventArgs* args) {
        if (args == nullptr) return S_OK;
        const std::string uri = uriOf(*args);
        if (staysOnPage(*self, uri)) return S_OK;
        args->put_Cancel(TRUE);
        BOOL user = FALSE;
        BOOL redirected = FALSE;
        if (SUCCEEDED(args->get_IsUserInitiated(&user)) && user &&
            SUCCEEDED(args->get_IsRedirected(&redirected)) && !redirected && self->linkOpener &&
            !uri.empty()) {
          self->linkOpener(uri);
        }
        return S_OK;
      });
  wv::EventRegistrationToken token{};
  HRESULT hr = window.webview->add_NavigationStarting(navigation.get(), &token);
  if (FAILED(hr)) return hr;
  auto newWindow = NewWindowRequested::make(
      [self](wv::ICoreWebView2*, wv::ICoreWebView2NewWindowRequestedEventArgs* args) {
        if (args == nullptr) return S_OK;
        args->put_Handled(TRUE);  // with no window of ours given, none opens
        const std::string uri = uriOf(*args);
        BOOL user = FALSE;
        if (SUCCEEDED(args->get_IsUserInitiated(&user)) && user && self->linkOpener &&
            !uri.empty()) {
          self->linkOpener(uri);
        }
        return S_OK;
      });
  return window.webview->add_NewWindowRequested(newWindow.get(), &token);
}

HRESULT addEventHandlers(Window& window) {
  // The host's answer, where it has one, else the message itself goes back.
  Window* self = &window;
  auto echo = MessageReceived::make(
      [self](wv::ICoreWebView2* sender, wv::ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR text = nullptr;
        if (sender != nullptr && args != nullptr &&
            SUCCEEDED(args->TryGetWebMessageAsString(&text)) && text != nullptr) {
          const std::optional<std::wstring> answer = answerMessage(*self, text, *args);
          sender->PostWebMessageAsString(answer ? answer->c_str() : text);
        }
        CoTaskMemFree(text);
        return S_OK;
      });
  wv::EventRegistrationToken token{};
  HRESULT hr = window.webview->add_WebMessageReceived(echo.get(), &token);
  if (FAILED(hr)) return hr;

  // The host's page reads the clipboard without a prompt. A page of another
  // origin (should a link take the web view elsewhere) must not read it
  // silently, so it and every other request keep the runtime's default.
  auto permissions = PermissionRequested::make(
      [self](wv::ICoreWebView2*, wv::ICoreWebView2PermissionRequestedEventArgs* args) {
        wv::PermissionKind kind = wv::kPermissionUnknown;
        if (args == nullptr || FAILED(args->get_PermissionKind(&kind)) ||
            kind != wv::kPermissionClipboardRead) {
          return S_OK;
        }
        LPWSTR uri = nullptr;
        if (SUCCEEDED(args->get_Uri(&uri)) && uri != nullptr &&
            grantsClipboardRead(os::win32::toUtf8(uri), self->pageURL)) {
          args->put_State(wv::kPermissionAllow);
        }
        CoTaskMemFree(uri);
        return S_OK;
      });
  hr = window.webview->add_PermissionRequested(permissions.get(), &token);
  if (FAILED(hr)) return hr;
  return keepToThePage(window);
}

// Before the page's first frame. A runtime older than the interface keeps
// its white, which the environment variable set at its start covers.
void setDefaultBackground(wv::ICoreWebView2Controller& controller, Rgb colour) {
  ComPtr<wv::ICoreWebView2Controller2> controller2;
  if (FAILED(controller.QueryInterface(wv::IID_ICoreWebView2Controller2,
                                       reinterpret_cast<void**>(controller2.put()))) ||
      !controller2) {
    return;
  }
  controller2->put_DefaultBackgroundColor(wv::Color{0xFF, colour.red, colour.green, colour.blue});
}

void showWebView(Window& window) {
  fitWebView(window);
  window.controller->put_IsVisible(TRUE);
  window.controller->MoveFocus(wv::kMoveFocusProgrammatic);
}

// The registration is asynchronous: the script runs in every document only
// once its completion has come, and so create waits for it. A failure there
// counts as one of the settings.
void onStartupScriptAdded(const std::shared_ptr<Startup>& startup, HRESULT hr) {
  Window* window = startup->window;
  if (window == nullptr || startup->done) return;
  if (window->closed) {
    startup->fail(base::Error::plain(kClosedWhileStarting));
    return;
  }
  if (FAILED(hr)) {
    startup->fail(base::Error::plain(describe("cannot set up the web view", hr)));
    return;
  }
  showWebView(*window);
  startup->done = true;
}

HRESULT setUpWebView(Window& window, const std::shared_ptr<Startup>& startup) {
  HRESULT hr = window.controller->get_CoreWebView2(window.webview.put());
  if (FAILED(hr)) return hr;
  hr = applySettings(*window.webview.get(), startup->devTools);
  if (FAILED(hr)) return hr;
  hr = addEventHandlers(window);
  if (FAILED(hr)) return hr;
  auto added = ScriptAdded::make([startup](HRESULT result, LPCWSTR) {
    onStartupScriptAdded(startup, result);
    return S_OK;
  });
  return window.webview->AddScriptToExecuteOnDocumentCreated(startupScript().c_str(), added.get());
}

void onControllerCreated(const std::shared_ptr<Startup>& startup, HRESULT hr,
                         wv::ICoreWebView2Controller* created) {
  auto controller = ComPtr<wv::ICoreWebView2Controller>::retain(created);
  Window* window = startup->window;
  if (window == nullptr || startup->done) {
    if (controller) controller->Close();
    return;
  }
  // Destroying the parent window makes the runtime fail the creation with
  // E_ABORT, from inside DestroyWindow. Either sign means that the user
  // closed the window, and the failure must say so, not name E_ABORT.
  if (window->closed || hr == E_ABORT) {
    if (controller) controller->Close();
    startup->fail(base::Error::plain(kClosedWhileStarting));
    return;
  }
  if (FAILED(hr) || !controller) {
    startup->fail(base::Error::plain(
        describe("cannot create the WebView2 controller", FAILED(hr) ? hr : E_POINTER)));
    return;
  }
  window->controller = controller;
  setDefaultBackground(*window->controller.get(), startup->background);
  hr = setUpWebView(*window, startup);
  if (FAILED(hr)) startup->fail(base::Error::plain(describe("cannot set up the web view", hr)));
}

void onEnvironmentCreated(const std::shared_ptr<Startup>& startup, HRESULT hr,
                          wv::ICoreWebView2Environment* created) {
  Window* window = startup->window;
  if (window == nullptr || startup->done) return;
  if (FAILED(hr) || created == nullptr) {
    startup->fail(base::Error::plain(
        describe("cannot create the WebView2 environment", FAILED(hr) ? hr : E_POINTER)));
    return;
  }
  if (window->closed) return;  // the wait reports it
  // The installed runtime's entry point hands over an object that need not
  // be its environment interface (a loader asks for it before passing one
  // on), so ask for the interface in every case.
  hr = created->QueryInterface(wv::IID_ICoreWebView2Environment,
                               reinterpret_cast<void**>(window->environment.put()));
  if (FAILED(hr) || !window->environment) {
    startup->fail(base::Error::plain(
        describe("cannot create the WebView2 environment", FAILED(hr) ? hr : E_NOINTERFACE)));
    return;
  }
  auto handler =
      ControllerCompleted::make([startup](HRESULT result, wv::ICoreWebView2Controller* controller) {
        onControllerCreated(startup, result, controller);
        return S_OK;
      });
  hr = window->environment->CreateCoreWebView2Controller(window->hwnd, handler.get());
  if (FAILED(hr))
    startup->fail(base::Error::plain(describe("cannot create the WebView2 controller", hr)));
}

// Keeps the thread's messages flowing until the web view has started or
// failed, or the user has closed the window.
void waitForWebView(Startup& startup) {
  MSG msg;
  while (!startup.done && !startup.window->closed) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) break;  // a quit message: nothing is to start any more
    if (got == -1) {
      startup.fail(base::Error::plain("the window's message loop failed"));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (!startup.done) startup.fail(base::Error::plain(kClosedWhileStarting));
}

// ------------------------------------------------------------ create's steps

base::Status initialiseCom(Window& window) {
  // Every web view object belongs to a single-threaded apartment.
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(hr)) return std::unexpected(base::Error::plain(describe("cannot initialise COM", hr)));
  window.comInitialized = true;
  return {};
}

// The console is hidden, so without a box a user who started the program
// would see nothing at all happen.
void reportMissingRuntime(const base::Error& error) {
  const bool tooOld = error.code == std::errc::not_supported;
  const std::wstring text = tooOld ? runtimeTooOldText() : std::wstring(kRuntimeMissingText);
  MessageBoxW(nullptr, text.c_str(), L"Zentavo", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// The executable's module, which owns the window classes. GetModuleHandleW
// is looked up by name, as the icon and console steps do: it may not be in
// the import table.
HINSTANCE executableModule() {
  static auto* const getModuleHandle =
      os::win32::procedure<decltype(GetModuleHandleW)>(L"kernel32.dll", "GetModuleHandleW");
  return getModuleHandle != nullptr ? getModuleHandle(nullptr) : nullptr;
}

Theme systemTheme() { return useDarkTitleBar(appsUseLightTheme()) ? Theme::dark : Theme::light; }

// Where `placement` puts the hidden window, kept on a screen. Its normal
// place is set before it is shown maximized, so that restoring it returns
// there.
void place(Window& window, const Placement& placement) {
  const RECT frame = frameFor(window.hwnd, placement, displayMonitors());
  SetWindowPos(window.hwnd, nullptr, frame.left, frame.top, frame.right - frame.left,
               frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
  window.dpi = windowDpi(window.hwnd);
}

// Moves the window, and shrinks it where it is larger, into the work area
// of the monitor it overlaps most.
void keepOnScreen(Window& window) {
  RECT shown{};
  GetWindowRect(window.hwnd, &shown);
  const std::vector<Monitor> monitors = displayMonitors();
  const Rect frame{shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top};
  const Monitor* monitor = monitorFor(frame, monitors);
  if (monitor == nullptr) return;
  const Rect fitted = fitInto(frame, monitor->workArea);
  if (fitted == frame) return;
  SetWindowPos(window.hwnd, nullptr, fitted.x, fitted.y, fitted.width, fitted.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  window.dpi = windowDpi(window.hwnd);
}

// The empty top-level window, shown at once where `start` places it, with
// the focus, and the message-only window that runs dispatched tasks. A
// parent, when given, owns the top-level window rather than containing it.
base::Status showEmptyWindow(Window& window, HWND parent, const WindowStart& start) {
  HINSTANCE instance = executableModule();
  if (instance == nullptr || !registerClasses(instance)) {
    return std::unexpected(base::Error::plain("cannot register the window classes"));
  }
  window.dispatchWindow = CreateWindowExW(0, kDispatchClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                          nullptr, instance, nullptr);
  if (window.dispatchWindow == nullptr) {
    return std::unexpected(base::Error::plain("cannot create the dispatch window"));
  }
  SetWindowLongPtrW(window.dispatchWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&window));

  window.background = pageBackground(start.theme.value_or(systemTheme()));
  window.backgroundBrush =
      CreateSolidBrush(RGB(window.background.red, window.background.green, window.background.blue));
  if (window.backgroundBrush == nullptr) {
    return std::unexpected(base::Error::plain("cannot create the window's background brush"));
  }
  window.hwnd =
      CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      kStartWidth, kStartHeight, parent, nullptr, instance, &window);
  if (window.hwnd == nullptr)
    return std::unexpected(base::Error::plain("cannot create the window"));
  window.dpi = windowDpi(window.hwnd);
  if (start.placement) {
    place(window, *start.placement);
  } else if (window.dpi != kBaseDpi) {
    SetWindowPos(window.hwnd, nullptr, 0, 0, scaleForDpi(kStartWidth, window.dpi),
                 scaleForDpi(kStartHeight, window.dpi), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  applyTitleBarTheme(window.hwnd);
  const bool maximized = start.placement && start.placement->maximized;
  showWindow(window.hwnd, maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
  UpdateWindow(window.hwnd);
  SetFocus(window.hwnd);
  return {};
}

// The runtime reads the variable as it starts its processes, as opaque
// ARGB in hexadecimal.
void setRuntimeBackground(Rgb colour) {
  wchar_t argb[16];
  std::swprintf(argb, std::size(argb), L"FF%02X%02X%02X", colour.red, colour.green, colour.blue);
  SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", argb);
}

// Starts the web view in `profile` and waits for it, as far as the script
// registration's completion. The callbacks hold the startup state beyond
// this call; once it returns, they find no window and only clean up.
base::Status startWebView(Window& window, const WebView2Runtime& runtime,
                          const std::wstring& profile, bool devTools) {
  auto startup = std::make_shared<Startup>();
  startup->window = &window;
  startup->devTools = devTools;
  startup->background = window.background;
  setRuntimeBackground(window.background);
  auto options = makeEnvironmentOptions();
  auto handler = EnvironmentCompleted::make(
      [startup](HRESULT result, wv::ICoreWebView2Environment* environment) {
        onEnvironmentCreated(startup, result, environment);
        return S_OK;
      });
  const HRESULT started = runtime.createEnvironment(profile.c_str(), options.get(), handler.get());
  if (FAILED(started)) {
    startup->fail(base::Error::plain(describe("cannot start the WebView2 environment", started)));
  }
  waitForWebView(*startup);
  startup->window = nullptr;
  if (startup->error) return std::unexpected(std::move(*startup->error));
  return {};
}

}  // namespace

base::Result<Window*> create(bool devTools, void* parentWindow, const WindowStart& start) {
  auto* window = new Window();
  // Every failure tears down through destroy(), which handles each
  // partly-built state and finds no task queued.
  const auto fail = [window](base::Error error) -> base::Result<Window*> {
    destroy(window);
    return std::unexpected(std::move(error));
  };
  if (base::Status com = initialiseCom(*window); !com) return fail(std::move(com.error()));
  makeDpiAware();
  auto runtime = findWebView2Runtime();
  if (!runtime) {
    reportMissingRuntime(runtime.error());
    return fail(std::move(runtime.error()));
  }
  auto profile = profileFolder();
  if (!profile) return fail(std::move(profile.error()));
  if (base::Status shown = showEmptyWindow(*window, static_cast<HWND>(parentWindow), start);
      !shown) {
    return fail(std::move(shown.error()));
  }
  if (base::Status started = startWebView(*window, *runtime, *profile, devTools); !started) {
    return fail(std::move(started.error()));
  }
  window->quitOnDestroy = true;
  return window;
}

void setTitle(Window& window, std::string_view title) {
  if (window.hwnd == nullptr) return;
  if (auto wide = os::win32::toUtf16(title)) SetWindowTextW(window.hwnd, wide->c_str());
}

void setSize(Window& window, int width, int height, SizeHint hint) {
  HWND hwnd = window.hwnd;
  if (hwnd == nullptr) return;
  window.hint = hint;
  auto style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  if (hint == SizeHint::fixed) {
    style &= ~static_cast<LONG_PTR>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  } else {
    style |= static_cast<LONG_PTR>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  }
  SetWindowLongPtrW(hwnd, GWL_STYLE, style);
  switch (hint) {
    case SizeHint::min:
      window.minSize = SIZE{width, height};
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      return;
    case SizeHint::max:
      window.maxSize = SIZE{width, height};
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      return;
    case SizeHint::none:
    case SizeHint::fixed:
      break;
  }
  window.dpi = windowDpi(hwnd);
  resizeClient(hwnd, scaleForDpi(width, window.dpi), scaleForDpi(height, window.dpi), window.dpi);
  // A size of the host's own, unlike one the user drags, may not fit the
  // screen: the first window's kFirstSize on a 1366x768 one.
  if (hint == SizeHint::none) keepOnScreen(window);
}

void navigate(Window& window, std::string_view url) {
  if (!window.webview) return;
  auto wide = os::win32::toUtf16(url);
  if (!wide) return;
  window.pageURL = std::string(url);
  window.webview->Navigate(wide->c_str());
}

void setMessageHandler(Window& window, MessageHandler handler) {
  window.handler = std::move(handler);
}

void setLinkOpener(Window& window, LinkOpener opener) { window.linkOpener = std::move(opener); }

void setTopmost(Window& window, bool on) {
  if (window.hwnd == nullptr) return;
  SetWindowPos(window.hwnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void setPlacement(Window& window, const Placement& wanted) {
  if (window.hwnd == nullptr) return;
  // Restored first, so that the frame below is the normal one and not
  // overridden by the maximized state.
  if (IsZoomed(window.hwnd)) showWindow(window.hwnd, SW_RESTORE);
  place(window, wanted);
  if (wanted.maximized) showWindow(window.hwnd, SW_MAXIMIZE);
}

void dispatch(Window& window, std::function<void()> task) {
  window.tasks.push(std::move(task));
  // Should the post fail (a full queue), the task still runs: at the next
  // task's message, or at the latest in destroy.
  PostMessageW(window.dispatchWindow, kRunTask, 0, 0);
}

void present(Window& window) {
  // A window that the user has closed stays closed while the page finishes.
  if (window.hwnd == nullptr || window.farewell) return;
  static auto* const isIconic = os::win32::procedure<decltype(IsIconic)>(L"user32.dll", "IsIconic");
  static auto* const setForeground =
      os::win32::procedure<decltype(SetForegroundWindow)>(L"user32.dll", "SetForegroundWindow");
  if (!IsWindowVisible(window.hwnd)) showWindow(window.hwnd, SW_SHOW);
  if (isIconic != nullptr && isIconic(window.hwnd)) showWindow(window.hwnd, SW_RESTORE);
  // Windows grants this only to the foreground process or to one it allowed;
  // the later start that asked for the window allowed this one. Activation
  // then hands the focus on to the web view (WM_ACTIVATE).
  if (setForeground != nullptr) setForeground(window.hwnd);
}

void setKeepOnClose(Window& window, std::function<bool()> keep) {
  window.keepOnClose = std::move(keep);
}

// A click on the tray's clock makes the taskbar the active window before
// the click arrives: the window counts as in front if it was active until
// a moment ago.
constexpr ULONGLONG kJustActiveMs = 500;

void toggleShown(Window& window) {
  if (window.hwnd == nullptr || window.farewell) return;
  const bool inFront = IsWindowVisible(window.hwnd) && !IsIconic(window.hwnd) &&
                       (GetForegroundWindow() == window.hwnd ||
                        GetTickCount64() - window.deactivatedAt < kJustActiveMs);
  if (inFront) {
    showWindow(window.hwnd, SW_HIDE);
    return;
  }
  present(window);
}

void quit(Window& window) {
  if (window.hwnd == nullptr) return;
  window.quitting = true;
  if (window.farewell) return;  // the farewell under way ends in the window's end now
  if (!beginFarewell(window)) DestroyWindow(window.hwnd);
}

void run(Window&) {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void destroy(Window* window) {
  if (window == nullptr) return;
  window->quitOnDestroy = false;
  if (window->controller) window->controller->Close();
  window->webview.reset();
  window->controller.reset();
  window->environment.reset();
  if (window->hwnd != nullptr) DestroyWindow(window->hwnd);
  window->tasks.drain();
  if (window->dispatchWindow != nullptr) DestroyWindow(window->dispatchWindow);
  if (window->backgroundBrush != nullptr) DeleteObject(window->backgroundBrush);
  const bool com = window->comInitialized;
  delete window;
  if (com) CoUninitialize();
}

Placement placement(const Window& window) {
  return window.hwnd != nullptr ? readPlacement(window.hwnd, window.dpi) : window.closedPlacement;
}

void* nativeHandle(const Window& window) { return window.hwnd; }

}  // namespace zentavo::window
