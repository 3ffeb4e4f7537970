// A stand-in for the WebView2 runtime, for tests only: built as
// WebView2Loader.dll (and, copied, as EmbeddedBrowserWebView.dll), it
// exports the loader's create function, its version query and the runtime's
// internal entry point, and implements the environment, controller, web view
// and settings objects that the host drives.
//
// Every call is written as one line to a log: the file named by
// ZENTAVO_FAKE_WEBVIEW2_LOG, else webview2_calls.log beside this DLL. Once
// the host navigates, it fetches the URL from the host's server over plain
// WinSock (following redirects), then plays a page: two web messages (a
// string and a JSON value) and three permission requests (clipboard read and
// geolocation from the page, clipboard read from a foreign origin), logging
// how the host answered.
//
// It behaves as the runtime does where the host could tell:
// - every completion arrives later, posted to the calling thread's message
//   loop, never inside the call that started it;
// - the start-up script's registration completes only after a delay;
// - controller creation puts a child window into the parent (which takes the
//   focus on MoveFocus and follows the bounds); when the parent is destroyed
//   before the creation has completed, the creation fails with E_ABORT from
//   inside DestroyWindow;
// - the installed runtime's entry point hands over an object that is not
//   itself the environment interface: only QueryInterface yields that.
// Built with FAKE_WEBVIEW2_WITHOUT_VERSION_QUERY it lacks the loader's
// version query, as old loaders do.
//
// Behaviour switches, all environment variables:
//   ZENTAVO_FAKE_WEBVIEW2_VERSION   version the loader reports; "none" makes
//                                   it report no installed runtime
//   ZENTAVO_FAKE_WEBVIEW2_DELAY_MS  delay before the environment is created
//   ZENTAVO_FAKE_WEBVIEW2_CONTROLLER_DELAY_MS
//                                   delay before the controller is created
//   ZENTAVO_FAKE_WEBVIEW2_SCRIPT_DELAY_MS
//                                   delay before the script registration
//                                   completes (default 100)
//   ZENTAVO_FAKE_WEBVIEW2_FAIL      "environment", "controller", "settings"
//                                   or "script" (its completion reports
//                                   E_FAIL)
//   ZENTAVO_FAKE_WEBVIEW2_SCRIPT_RESULT
//                                   the JSON value every ExecuteScript
//                                   answers with (default "true")
//   ZENTAVO_FAKE_WEBVIEW2_CLOSE     "after-page": post WM_CLOSE to the
//                                   top-level window once the page is played
//   ZENTAVO_FAKE_WEBVIEW2_PLACE     "X,Y,WIDTH,HEIGHT" or with ",max": once
//                                   the page is played, move and size the
//                                   top-level window's frame there (and
//                                   maximize it), as a user would
//   ZENTAVO_FAKE_WEBVIEW2_MESSAGES  more string messages for the page to
//                                   post, one a line, each "page TEXT" (from
//                                   the page's own origin) or "foreign TEXT"
//                                   (from another); after each, the log
//                                   tells the top-level window's state
//   ZENTAVO_FAKE_WEBVIEW2_LEAD      "1": once the page is played, try to
//                                   lead the web view away from it, as the
//                                   runtime raises it: navigations (a
//                                   dropped link, a script's, a clicked
//                                   Maps link, a redirect, one of the
//                                   page's own origin), new windows (a
//                                   foreign one from a script, a Maps link
//                                   the user opened), and a foreign
//                                   document's message in a navigation of
//                                   the host's page; the log tells what the
//                                   host allowed and where the web view is
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os/win32/utf16.h"
#include "window/win32/webview2.h"

namespace wv = zentavo::window::win32::webview2;

namespace {

// ---------------------------------------------------------------- logging

std::mutex logMutex;

std::wstring moduleFolder() {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&moduleFolder), &self);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(self, path, MAX_PATH);
  std::wstring folder(path);
  const auto slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring(L".") : folder.substr(0, slash);
}

// The process environment block, not the C runtime's copy of it, so that
// a test program's SetEnvironmentVariable reaches the fake at once.
std::string env(const char* name) {
  char value[1024];
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n == 0 || n >= sizeof value ? std::string() : std::string(value, n);
}

void note(const std::string& line) {
  const std::lock_guard lock(logMutex);
  static FILE* file = [] {
    const std::string configured = env("ZENTAVO_FAKE_WEBVIEW2_LOG");
    if (!configured.empty()) return std::fopen(configured.c_str(), "ab");
    return _wfopen((moduleFolder() + L"\\webview2_calls.log").c_str(), L"ab");
  }();
  if (file == nullptr) return;
  std::fputs(line.c_str(), file);
  std::fputc('\n', file);
  std::fflush(file);
}

std::string narrow(const wchar_t* text) {
  return text == nullptr ? std::string("<null>") : zentavo::os::win32::toUtf8(text);
}

std::string rect(const RECT& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
         " " + std::to_string(r.bottom);
}

wchar_t* taskMemCopy(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// ------------------------------------------------ answers from the message loop

constexpr UINT kRunPosted = WM_APP + 7;

LRESULT CALLBACK postProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunPosted) {
    auto* task = reinterpret_cast<std::function<void()>*>(lParam);
    (*task)();
    delete task;
    return 0;
  }
  if (message == WM_TIMER) {
    KillTimer(hwnd, wParam);
    auto* task = reinterpret_cast<std::function<void()>*>(wParam);
    (*task)();
    delete task;
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND postWindow = nullptr;  // on the host's UI thread, made at the first export call

void makePostWindow() {
  if (postWindow != nullptr) return;
  WNDCLASSW cls{};
  cls.lpfnWndProc = postProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"FakeWebView2Post";
  RegisterClassW(&cls);
  postWindow = CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               cls.hInstance, nullptr);
}

// A delay in milliseconds from a switch, or `otherwise` when it is unset.
UINT delayFrom(const char* name, int otherwise) {
  const std::string value = env(name);
  const int ms = value.empty() ? otherwise : std::atoi(value.c_str());
  return ms > 0 ? static_cast<UINT>(ms) : 0;
}

// Runs `task` later on the UI thread; callable from any thread.
void post(std::function<void()> task, UINT delayMs = 0) {
  auto* heap = new std::function<void()>(std::move(task));
  if (delayMs > 0) {
    SetTimer(postWindow, reinterpret_cast<UINT_PTR>(heap), delayMs, nullptr);
  } else {
    PostMessageW(postWindow, kRunPosted, 0, reinterpret_cast<LPARAM>(heap));
  }
}

// ------------------------------------------------------------ COM plumbing

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class I, const IID& kIid>
class Object : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
      *out = static_cast<I*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Object() = default;

 private:
  std::atomic<ULONG> count_{1};
};

#define FAKE_UNUSED(name, ...)                           \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { \
    note(#name);                                         \
    return E_NOTIMPL;                                    \
  }

template <class T>
void release(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

// Checks the COM identity rules on a handler the host made.
void checkHandlerIdentity(IUnknown* handler, const IID& own, const char* name) {
  void* out = nullptr;
  const bool unknown = SUCCEEDED(handler->QueryInterface(IID_IUnknown, &out)) && out != nullptr;
  if (out != nullptr) static_cast<IUnknown*>(out)->Release();
  out = nullptr;
  const bool self = SUCCEEDED(handler->QueryInterface(own, &out)) && out != nullptr;
  if (out != nullptr) static_cast<IUnknown*>(out)->Release();
  out = reinterpret_cast<void*>(1);
  const bool refuses =
      handler->QueryInterface(wv::IID_ICoreWebView2Settings, &out) == E_NOINTERFACE &&
      out == nullptr;
  note(std::string("HandlerIdentity ") + name + " " +
       (unknown && self && refuses ? "ok" : "broken"));
}

// ------------------------------------------------------------ event args

class MessageArgs final : public Object<wv::ICoreWebView2WebMessageReceivedEventArgs,
                                        wv::IID_ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::wstring json, bool isString, std::wstring text,
              std::wstring source = L"http://127.0.0.1/")
      : json_(std::move(json)),
        isString_(isString),
        text_(std::move(text)),
        source_(std::move(source)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = taskMemCopy(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    note("WebMessageArgs.get_WebMessageAsJson");
    *json = taskMemCopy(json_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    note("WebMessageArgs.TryGetWebMessageAsString");
    if (!isString_) {
      *text = nullptr;
      return E_INVALIDARG;
    }
    *text = taskMemCopy(text_);
    return S_OK;
  }

 private:
  std::wstring json_;
  bool isString_;
  std::wstring text_;
  std::wstring source_;
};

class PermissionArgs final : public Object<wv::ICoreWebView2PermissionRequestedEventArgs,
                                           wv::IID_ICoreWebView2PermissionRequestedEventArgs> {
 public:
  PermissionArgs(wv::PermissionKind kind, std::wstring uri) : kind_(kind), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = taskMemCopy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(wv::PermissionKind* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(wv::PermissionState* state) override {
    *state = state_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(wv::PermissionState state) override {
    note("PermissionArgs.put_State " + std::to_string(state));
    state_ = state;
    return S_OK;
  }
  FAKE_UNUSED(GetDeferral, wv::ICoreWebView2Deferral**)
  wv::PermissionState state() const { return state_; }

 private:
  wv::PermissionKind kind_;
  std::wstring uri_;
  wv::PermissionState state_ = wv::kPermissionDefault;
};

class NavigationArgs final : public Object<wv::ICoreWebView2NavigationStartingEventArgs,
                                           wv::IID_ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationArgs(std::wstring uri, bool userInitiated, bool redirected)
      : uri_(std::move(uri)), userInitiated_(userInitiated), redirected_(redirected) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = taskMemCopy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = userInitiated_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    *value = redirected_ ? TRUE : FALSE;
    return S_OK;
  }
  FAKE_UNUSED(get_RequestHeaders, IUnknown**)
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = 1;
    return S_OK;
  }
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  bool userInitiated_;
  bool redirected_;
  bool cancel_ = false;
};

class NewWindowArgs final : public Object<wv::ICoreWebView2NewWindowRequestedEventArgs,
                                          wv::IID_ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowArgs(std::wstring uri, bool userInitiated)
      : uri_(std::move(uri)), userInitiated_(userInitiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = taskMemCopy(uri_);
    return S_OK;
  }
  FAKE_UNUSED(put_NewWindow, wv::ICoreWebView2*)
  FAKE_UNUSED(get_NewWindow, wv::ICoreWebView2**)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = userInitiated_ ? TRUE : FALSE;
    return S_OK;
  }
  FAKE_UNUSED(GetDeferral, wv::ICoreWebView2Deferral**)
  FAKE_UNUSED(get_WindowFeatures, IUnknown**)
  bool handled() const { return handled_; }

 private:
  std::wstring uri_;
  bool userInitiated_;
  bool handled_ = false;
};

// ------------------------------------------------------------ settings

class Settings final : public Object<wv::ICoreWebView2Settings, wv::IID_ICoreWebView2Settings> {
 public:
#define FAKE_BOOL_SETTING(Name)                                         \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {          \
    note("Settings.get_" #Name);                                        \
    *value = Name##_;                                                   \
    return S_OK;                                                        \
  }                                                                     \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {           \
    note("Settings.put_" #Name " " + std::to_string(value));            \
    if (env("ZENTAVO_FAKE_WEBVIEW2_FAIL") == "settings") return E_FAIL; \
    Name##_ = value;                                                    \
    return S_OK;                                                        \
  }                                                                     \
  BOOL Name##_ = TRUE;
  FAKE_BOOL_SETTING(IsScriptEnabled)
  FAKE_BOOL_SETTING(IsWebMessageEnabled)
  FAKE_BOOL_SETTING(AreDefaultScriptDialogsEnabled)
  FAKE_BOOL_SETTING(IsStatusBarEnabled)
  FAKE_BOOL_SETTING(AreDevToolsEnabled)
  FAKE_BOOL_SETTING(AreDefaultContextMenusEnabled)
  FAKE_BOOL_SETTING(AreHostObjectsAllowed)
  FAKE_BOOL_SETTING(IsZoomControlEnabled)
  FAKE_BOOL_SETTING(IsBuiltInErrorPageEnabled)
#undef FAKE_BOOL_SETTING
};

// ------------------------------------------------------------ the page's fetch

struct Fetched {
  int status = 0;
  std::string location;
  std::size_t bodyBytes = 0;
  std::string error;
};

// One GET over a fresh connection, the way a browser's first request goes.
Fetched httpGet(const std::string& hostPort, const std::string& path) {
  Fetched result;
  const auto colon = hostPort.rfind(':');
  const std::string host = hostPort.substr(0, colon);
  const std::string port = colon == std::string::npos ? "80" : hostPort.substr(colon + 1);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    result.error = "resolve";
    return result;
  }
  SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (s == INVALID_SOCKET || connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
    freeaddrinfo(found);
    if (s != INVALID_SOCKET) closesocket(s);
    result.error = "connect " + std::to_string(WSAGetLastError());
    return result;
  }
  freeaddrinfo(found);
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + hostPort +
                              "\r\nAccept: text/html\r\nConnection: close\r\n\r\n";
  send(s, request.data(), static_cast<int>(request.size()), 0);
  std::string response;
  char buffer[4096];
  for (;;) {
    const int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    response.append(buffer, static_cast<std::size_t>(n));
  }
  closesocket(s);
  const auto headerEnd = response.find("\r\n\r\n");
  if (response.rfind("HTTP/1.", 0) != 0 || headerEnd == std::string::npos) {
    result.error = "no HTTP response";
    return result;
  }
  result.status = std::atoi(response.c_str() + 9);
  result.bodyBytes = response.size() - headerEnd - 4;
  const std::string head = response.substr(0, headerEnd);
  for (std::size_t at = 0; at < head.size();) {
    const auto end = head.find("\r\n", at);
    const std::string line =
        head.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (_strnicmp(line.c_str(), "Location:", 9) == 0) {
      result.location = line.substr(9);
      while (!result.location.empty() && result.location.front() == ' ') {
        result.location.erase(0, 1);
      }
    }
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return result;
}

// "./" and other relative references against a path.
std::string resolve(const std::string& base, const std::string& reference) {
  if (!reference.empty() && reference.front() == '/') return reference;
  std::string folder = base.substr(0, base.rfind('/') + 1);
  std::string ref = reference;
  if (ref.rfind("./", 0) == 0) ref.erase(0, 2);
  return folder + ref;
}

// Fetches like a browser: follows up to five redirects; logs each hop.
bool fetchPage(const std::string& url) {
  static bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return false;
  const std::string scheme = "http://";
  if (url.rfind(scheme, 0) != 0) {
    note("Fetch " + url + " unsupported");
    return false;
  }
  const auto slash = url.find('/', scheme.size());
  const std::string hostPort = url.substr(scheme.size(), slash - scheme.size());
  std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  for (int hop = 0; hop < 6; ++hop) {
    const Fetched got = httpGet(hostPort, path);
    if (!got.error.empty()) {
      note("Fetch " + path + " failed " + got.error);
      return false;
    }
    note("Fetch " + path + " status " + std::to_string(got.status) +
         (got.location.empty() ? "" : " location " + got.location) + " bytes " +
         std::to_string(got.bodyBytes));
    if (got.status >= 300 && got.status < 400 && !got.location.empty()) {
      path = resolve(path, got.location);
      continue;
    }
    return got.status == 200;
  }
  return false;
}

// ------------------------------------------------------------ web view

// What a user's dragging and the maximize box do, by ZENTAVO_FAKE_WEBVIEW2_PLACE.
void placeAsAUser(HWND window) {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  char maximize[4] = {};
  const std::string place = env("ZENTAVO_FAKE_WEBVIEW2_PLACE");
  if (std::sscanf(place.c_str(), "%d,%d,%d,%d,%3s", &x, &y, &width, &height, maximize) < 4) return;
  SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
  if (std::string(maximize) == "max") ShowWindow(window, SW_MAXIMIZE);
  note("Placed by the user");
}

// The normal frame and the state of the top-level window, its client size
// and whether it stays above the others.
std::string placementOf(HWND window) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(window, &wp);
  RECT client{};
  GetClientRect(window, &client);
  const bool topmost = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  return "frame " + rect(wp.rcNormalPosition) + " maximized " +
         std::to_string(IsZoomed(window) ? 1 : 0) + " client " + std::to_string(client.right) +
         "x" + std::to_string(client.bottom) + " topmost " + std::to_string(topmost ? 1 : 0);
}

class WebView final : public Object<wv::ICoreWebView2, wv::IID_ICoreWebView2> {
 public:
  explicit WebView(HWND parent) : parent_(parent) {}

  void close() {
    for (auto*& h : messageHandlers_) release(h);
    for (auto*& h : permissionHandlers_) release(h);
    for (auto*& h : navigationHandlers_) release(h);
    for (auto*& h : newWindowHandlers_) release(h);
    closed_ = true;
  }

  HRESULT STDMETHODCALLTYPE get_Settings(wv::ICoreWebView2Settings** settings) override {
    note("WebView.get_Settings");
    if (settings_ == nullptr) settings_ = new Settings();
    settings_->AddRef();
    *settings = settings_;
    return S_OK;
  }
  FAKE_UNUSED(get_Source, LPWSTR*)
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    const std::string url = narrow(uri);
    note("WebView.Navigate " + url);
    source_ = uri;
    AddRef();
    // The runtime loads pages off the UI thread; so does the fake.
    std::thread([this, url] {
      const bool ok = fetchPage(url);
      note(std::string("Fetched ") + (ok ? "ok" : "failed"));
      post([this] {
        playPage();
        Release();
      });
    }).detach();
    return S_OK;
  }
  FAKE_UNUSED(NavigateToString, LPCWSTR)
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(IUnknown* handler,
                                                   wv::EventRegistrationToken* token) override {
    note("WebView.add_NavigationStarting");
    checkHandlerIdentity(handler, wv::IID_ICoreWebView2NavigationStartingEventHandler,
                         "NavigationStarting");
    // The runtime's parameter is the handler's interface; ours declares it
    // as IUnknown, which is the same pointer.
    auto* typed = static_cast<wv::ICoreWebView2NavigationStartingEventHandler*>(
        static_cast<void*>(handler));
    typed->AddRef();
    navigationHandlers_.push_back(typed);
    token->value = static_cast<std::int64_t>(navigationHandlers_.size());
    return S_OK;
  }
  FAKE_UNUSED(remove_NavigationStarting, wv::EventRegistrationToken)
  FAKE_UNUSED(add_ContentLoading, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_ContentLoading, wv::EventRegistrationToken)
  FAKE_UNUSED(add_SourceChanged, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_SourceChanged, wv::EventRegistrationToken)
  FAKE_UNUSED(add_HistoryChanged, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_HistoryChanged, wv::EventRegistrationToken)
  FAKE_UNUSED(add_NavigationCompleted, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_NavigationCompleted, wv::EventRegistrationToken)
  FAKE_UNUSED(add_FrameNavigationStarting, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_FrameNavigationStarting, wv::EventRegistrationToken)
  FAKE_UNUSED(add_FrameNavigationCompleted, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_FrameNavigationCompleted, wv::EventRegistrationToken)
  FAKE_UNUSED(add_ScriptDialogOpening, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_ScriptDialogOpening, wv::EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(wv::ICoreWebView2PermissionRequestedEventHandler* handler,
                          wv::EventRegistrationToken* token) override {
    note("WebView.add_PermissionRequested");
    checkHandlerIdentity(handler, wv::IID_ICoreWebView2PermissionRequestedEventHandler,
                         "PermissionRequested");
    handler->AddRef();
    permissionHandlers_.push_back(handler);
    token->value = static_cast<std::int64_t>(permissionHandlers_.size());
    return S_OK;
  }
  FAKE_UNUSED(remove_PermissionRequested, wv::EventRegistrationToken)
  FAKE_UNUSED(add_ProcessFailed, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_ProcessFailed, wv::EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    note("WebView.AddScriptToExecuteOnDocumentCreated " + narrow(script) +
         (handler == nullptr ? " handler=null" : " handler=set"));
    if (handler == nullptr) return S_OK;
    checkHandlerIdentity(handler,
                         wv::IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                         "ScriptAdded");
    handler->AddRef();
    const int id = ++scripts_;
    post(
        [handler, id] {
          if (env("ZENTAVO_FAKE_WEBVIEW2_FAIL") == "script") {
            note("AddScriptCompleted failing");
            handler->Invoke(E_FAIL, nullptr);
          } else {
            note("AddScriptCompleted " + std::to_string(id));
            // The id lives only for the call, as the runtime's does.
            const std::wstring text = L"script-" + std::to_wstring(id);
            handler->Invoke(S_OK, text.c_str());
          }
          handler->Release();
        },
        delayFrom("ZENTAVO_FAKE_WEBVIEW2_SCRIPT_DELAY_MS", 100));
    return S_OK;
  }
  FAKE_UNUSED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  // Logs the script's first line; answers, later, with
  // ZENTAVO_FAKE_WEBVIEW2_SCRIPT_RESULT (default "true") as the value.
  HRESULT STDMETHODCALLTYPE ExecuteScript(
      LPCWSTR script, wv::ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    const std::string text = narrow(script);
    note("WebView.ExecuteScript " + text.substr(0, text.find_first_of("\r\n;")));
    if (handler == nullptr) return S_OK;
    checkHandlerIdentity(handler, wv::IID_ICoreWebView2ExecuteScriptCompletedHandler,
                         "ScriptCompleted");
    handler->AddRef();
    post([handler] {
      const std::string configured = env("ZENTAVO_FAKE_WEBVIEW2_SCRIPT_RESULT");
      const std::wstring result =
          configured.empty() ? L"true" : zentavo::os::win32::toUtf16(configured).value_or(L"");
      handler->Invoke(S_OK, result.c_str());
      handler->Release();
    });
    return S_OK;
  }
  FAKE_UNUSED(CapturePreview, std::int32_t, IUnknown*, IUnknown*)
  FAKE_UNUSED(Reload)
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    note("WebView.PostWebMessageAsJson " + narrow(json));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    note("WebView.PostWebMessageAsString " + narrow(text));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(wv::ICoreWebView2WebMessageReceivedEventHandler* handler,
                         wv::EventRegistrationToken* token) override {
    note("WebView.add_WebMessageReceived");
    checkHandlerIdentity(handler, wv::IID_ICoreWebView2WebMessageReceivedEventHandler,
                         "WebMessageReceived");
    handler->AddRef();
    messageHandlers_.push_back(handler);
    token->value = static_cast<std::int64_t>(messageHandlers_.size());
    return S_OK;
  }
  FAKE_UNUSED(remove_WebMessageReceived, wv::EventRegistrationToken)
  FAKE_UNUSED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR, IUnknown*)
  FAKE_UNUSED(get_BrowserProcessId, UINT32*)
  FAKE_UNUSED(get_CanGoBack, BOOL*)
  FAKE_UNUSED(get_CanGoForward, BOOL*)
  FAKE_UNUSED(GoBack)
  FAKE_UNUSED(GoForward)
  FAKE_UNUSED(GetDevToolsProtocolEventReceiver, LPCWSTR, IUnknown**)
  FAKE_UNUSED(Stop)
  HRESULT STDMETHODCALLTYPE
  add_NewWindowRequested(wv::ICoreWebView2NewWindowRequestedEventHandler* handler,
                         wv::EventRegistrationToken* token) override {
    note("WebView.add_NewWindowRequested");
    checkHandlerIdentity(handler, wv::IID_ICoreWebView2NewWindowRequestedEventHandler,
                         "NewWindowRequested");
    handler->AddRef();
    newWindowHandlers_.push_back(handler);
    token->value = static_cast<std::int64_t>(newWindowHandlers_.size());
    return S_OK;
  }
  FAKE_UNUSED(remove_NewWindowRequested, wv::EventRegistrationToken)

 private:
  ~WebView() override {
    close();
    release(settings_);
  }

  // What a loaded page does through window.external.invoke and the
  // permission prompts.
  void playPage() {
    if (closed_) return;
    const HWND top = GetAncestor(parent_, GA_ROOT);
    note("Window when played " + placementOf(top));
    sendMessage(L"\"ping from page\"", true, L"ping from page");
    sendMessage(L"{\"a\":1}", false, L"");
    // The page itself, after the redirect to "/" of its origin.
    const auto slash = source_.find(L'/', source_.find(L"://") + 3);
    const std::wstring page = source_.substr(0, slash) + L"/";
    playMessages(page, top);
    if (env("ZENTAVO_FAKE_WEBVIEW2_LEAD") == "1") lead(page);
    askPermission(wv::kPermissionClipboardRead, page);
    askPermission(wv::kPermissionGeolocation, page);
    // A foreign page that a link might have taken the web view to.
    askPermission(wv::kPermissionClipboardRead, L"https://example.com/");
    note("Page played");
    placeAsAUser(GetAncestor(parent_, GA_ROOT));
    if (env("ZENTAVO_FAKE_WEBVIEW2_CLOSE") == "after-page") {
      note("Posting WM_CLOSE");
      PostMessageW(GetAncestor(parent_, GA_ROOT), WM_CLOSE, 0, 0);
    }
  }

  void sendMessage(const std::wstring& json, bool isString, const std::wstring& text) {
    note("Page posts " + narrow(json.c_str()));
    for (auto* handler : messageHandlers_) {
      auto* args = new MessageArgs(json, isString, text);
      handler->Invoke(this, args);
      args->Release();
    }
  }

  // ZENTAVO_FAKE_WEBVIEW2_MESSAGES, each from its sender.
  void playMessages(const std::wstring& page, HWND top) {
    const std::string lines = env("ZENTAVO_FAKE_WEBVIEW2_MESSAGES");
    std::size_t at = 0;
    while (at < lines.size() && !closed_) {
      std::size_t end = lines.find('\n', at);
      if (end == std::string::npos) end = lines.size();
      const std::string line = lines.substr(at, end - at);
      at = end + 1;
      const auto space = line.find(' ');
      if (space == std::string::npos) continue;
      const std::wstring text = zentavo::os::win32::toUtf16(line.substr(space + 1)).value_or(L"");
      const std::wstring sender = line.substr(0, space) == "page" ? page : L"https://example.com/";
      note("Page posts from " + narrow(sender.c_str()) + " " + line.substr(space + 1));
      for (auto* handler : messageHandlers_) {
        auto* args = new MessageArgs(L"", true, text, sender);
        handler->Invoke(this, args);
        args->Release();
      }
      note("Window after it " + placementOf(top));
    }
  }

  // A navigation as the runtime starts it: it goes ahead unless a handler
  // cancels it, and the web view's source is then its URI.
  void navigateAway(const std::wstring& uri, bool userInitiated, bool redirected,
                    const char* what) {
    bool cancelled = false;
    for (auto* handler : navigationHandlers_) {
      auto* args = new NavigationArgs(uri, userInitiated, redirected);
      handler->Invoke(this, args);
      cancelled = cancelled || args->cancelled();
      args->Release();
    }
    if (!cancelled) source_ = uri;
    note(std::string("Lead ") + what + " to " + narrow(uri.c_str()) +
         (cancelled ? " cancelled" : " went ahead"));
  }

  // A window.open or a link with a target: without a handler that handles
  // it, the runtime opens a window of its own.
  void openWindow(const std::wstring& uri, bool userInitiated, const char* what) {
    bool handled = false;
    for (auto* handler : newWindowHandlers_) {
      auto* args = new NewWindowArgs(uri, userInitiated);
      handler->Invoke(this, args);
      handled = handled || args->handled();
      args->Release();
    }
    note(std::string("Lead ") + what + " to " + narrow(uri.c_str()) +
         (handled ? " handled" : " opened a window"));
  }

  void lead(const std::wstring& page) {
    const std::wstring foreign = L"https://example.com/";
    const std::wstring maps = L"https://www.google.com/maps/place/Oslo";
    navigateAway(foreign, true, false, "a dropped link");
    navigateAway(foreign, false, false, "a script");
    navigateAway(maps, true, false, "a clicked Maps link");
    navigateAway(foreign, false, true, "a redirect");
    openWindow(foreign, false, "window.open");
    openWindow(maps, true, "a Maps link with a target");
    // The race: a foreign document posts while the host's page loads again.
    navigateAway(page, false, false, "the page again");
    note("Page posts from " + narrow(foreign.c_str()) + " {\"window\":\"mini\",\"on\":true}");
    for (auto* handler : messageHandlers_) {
      auto* args = new MessageArgs(L"", true, L"{\"window\":\"mini\",\"on\":true}", foreign);
      handler->Invoke(this, args);
      args->Release();
    }
    note("WebView shows " + narrow(source_.c_str()));
  }

  void askPermission(wv::PermissionKind kind, const std::wstring& uri) {
    for (auto* handler : permissionHandlers_) {
      auto* args = new PermissionArgs(kind, uri);
      handler->Invoke(this, args);
      note("Permission " + std::to_string(kind) + " from " + narrow(uri.c_str()) + " answered " +
           std::to_string(args->state()));
      args->Release();
    }
  }

  HWND parent_;
  bool closed_ = false;
  int scripts_ = 0;
  std::wstring source_;
  Settings* settings_ = nullptr;
  std::vector<wv::ICoreWebView2WebMessageReceivedEventHandler*> messageHandlers_;
  std::vector<wv::ICoreWebView2PermissionRequestedEventHandler*> permissionHandlers_;
  std::vector<wv::ICoreWebView2NavigationStartingEventHandler*> navigationHandlers_;
  std::vector<wv::ICoreWebView2NewWindowRequestedEventHandler*> newWindowHandlers_;
};

// ------------------------------------------------------------ controller

class Controller final
    : public Object<wv::ICoreWebView2Controller2, wv::IID_ICoreWebView2Controller2> {
 public:
  Controller(HWND parent, HWND child)
      : parent_(parent), child_(child), webview_(new WebView(parent)) {}

  // The runtime's controller is both interfaces.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out != nullptr && IsEqualIID(iid, wv::IID_ICoreWebView2Controller)) {
      *out = static_cast<wv::ICoreWebView2Controller*>(this);
      AddRef();
      return S_OK;
    }
    return Object::QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(wv::Color* color) override {
    *color = background_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(wv::Color color) override {
    char text[64];
    std::snprintf(text, sizeof text, "Controller.put_DefaultBackgroundColor %02X%02X%02X%02X",
                  color.a, color.r, color.g, color.b);
    note(text);
    if (color.a != 0 && color.a != 0xFF) return E_INVALIDARG;
    background_ = color;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    *visible = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    note("Controller.put_IsVisible " + std::to_string(visible));
    visible_ = visible;
    if (IsWindow(child_)) ShowWindow(child_, visible ? SW_SHOWNA : SW_HIDE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    *bounds = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    RECT client{};
    GetClientRect(parent_, &client);
    note("Controller.put_Bounds " + rect(bounds) + " client " + rect(client) + " parent " +
         placementOf(GetAncestor(parent_, GA_ROOT)));
    bounds_ = bounds;
    if (IsWindow(child_)) {
      MoveWindow(child_, bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, FALSE);
    }
    return S_OK;
  }
  FAKE_UNUSED(get_ZoomFactor, double*)
  FAKE_UNUSED(put_ZoomFactor, double)
  FAKE_UNUSED(add_ZoomFactorChanged, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_ZoomFactorChanged, wv::EventRegistrationToken)
  FAKE_UNUSED(SetBoundsAndZoomFactor, RECT, double)
  HRESULT STDMETHODCALLTYPE MoveFocus(wv::MoveFocusReason reason) override {
    note("Controller.MoveFocus " + std::to_string(reason));
    if (IsWindow(child_)) SetFocus(child_);
    return S_OK;
  }
  FAKE_UNUSED(add_MoveFocusRequested, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_MoveFocusRequested, wv::EventRegistrationToken)
  FAKE_UNUSED(add_GotFocus, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_GotFocus, wv::EventRegistrationToken)
  FAKE_UNUSED(add_LostFocus, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_LostFocus, wv::EventRegistrationToken)
  FAKE_UNUSED(add_AcceleratorKeyPressed, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_AcceleratorKeyPressed, wv::EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    *parent = parent_;
    return S_OK;
  }
  FAKE_UNUSED(put_ParentWindow, HWND)
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    note("Controller.NotifyParentWindowPositionChanged");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    note("Controller.Close");
    if (webview_ != nullptr) webview_->close();
    if (IsWindow(child_)) DestroyWindow(child_);
    child_ = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(wv::ICoreWebView2** webview) override {
    note("Controller.get_CoreWebView2");
    webview_->AddRef();
    *webview = webview_;
    return S_OK;
  }

 private:
  ~Controller() override {
    note("Controller released");
    release(webview_);
  }

  HWND parent_;
  HWND child_;
  BOOL visible_ = FALSE;
  RECT bounds_{};
  wv::Color background_{0xFF, 0xFF, 0xFF, 0xFF};
  WebView* webview_;
};

// A controller creation in progress, shared by its child window and the
// posted completion: whichever comes first, the completion or the child's
// destruction with its parent, answers the host, once.
struct PendingController {
  HWND parent;
  HWND child = nullptr;
  wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler;
  bool answered = false;

  void answer(HRESULT hr, Controller* controller) {
    answered = true;
    handler->Invoke(hr, controller);
    release(handler);
  }
};

LRESULT CALLBACK childProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    auto* pending = reinterpret_cast<PendingController*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (pending != nullptr && !pending->answered) {
      note("ControllerCompleted aborting: the parent window is being destroyed");
      pending->answer(E_ABORT, nullptr);
    }
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND makeChildWindow(HWND parent, PendingController* pending) {
  static const ATOM registered = [] {
    WNDCLASSW cls{};
    cls.lpfnWndProc = childProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"FakeWebView2Child";
    return RegisterClassW(&cls);
  }();
  if (registered == 0) return nullptr;
  HWND child = CreateWindowExW(0, L"FakeWebView2Child", L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                               parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (child != nullptr)
    SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pending));
  return child;
}

// ------------------------------------------------------------ environment

class Environment final
    : public Object<wv::ICoreWebView2Environment, wv::IID_ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent,
      wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    wchar_t title[256] = {};
    GetWindowTextW(GetAncestor(parent, GA_ROOT), title, 256);
    RECT window{};
    GetWindowRect(parent, &window);
    note("Environment.CreateCoreWebView2Controller visible " +
         std::to_string(IsWindowVisible(parent) ? 1 : 0) + " caption '" + narrow(title) +
         "' window " + std::to_string(window.right - window.left) + "x" +
         std::to_string(window.bottom - window.top) + " focus " +
         std::to_string(GetFocus() == parent ? 1 : 0));
    note("Parent placement " + placementOf(GetAncestor(parent, GA_ROOT)));
    checkHandlerIdentity(handler, wv::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                         "ControllerCompleted");
    handler->AddRef();
    auto* pending = new PendingController{parent, nullptr, handler};
    pending->child = makeChildWindow(parent, pending);
    post(
        [pending] {
          if (!pending->answered) {
            // From here on the controller owns the child window.
            if (IsWindow(pending->child)) SetWindowLongPtrW(pending->child, GWLP_USERDATA, 0);
            if (env("ZENTAVO_FAKE_WEBVIEW2_FAIL") == "controller") {
              note("ControllerCompleted failing");
              if (IsWindow(pending->child)) DestroyWindow(pending->child);
              pending->answer(E_FAIL, nullptr);
            } else {
              auto* controller = new Controller(pending->parent, pending->child);
              note("ControllerCompleted");
              pending->answer(S_OK, controller);
              controller->Release();
            }
          }
          delete pending;
        },
        delayFrom("ZENTAVO_FAKE_WEBVIEW2_CONTROLLER_DELAY_MS", 0));
    return S_OK;
  }
  FAKE_UNUSED(CreateWebResourceResponse, IUnknown*, int, LPCWSTR, LPCWSTR, IUnknown**)
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    note("Environment.get_BrowserVersionString");
    *version = taskMemCopy(L"120.0.2210.91");
    return S_OK;
  }
  FAKE_UNUSED(add_NewBrowserVersionAvailable, IUnknown*, wv::EventRegistrationToken*)
  FAKE_UNUSED(remove_NewBrowserVersionAvailable, wv::EventRegistrationToken)
};

// What the installed runtime's entry point hands to the completion handler:
// an object whose own slots after IUnknown are not the environment's (the
// loader asks it for ICoreWebView2Environment before passing one on). A
// host that calls it as an environment gets only failures and a log line.
struct IBuiltInObject : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE slot3(void*, void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE slot4(void*, void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE slot5(void*, void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE slot6(void*, void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE slot7(void*, void*) = 0;
};

class BuiltInEnvironment final : public IBuiltInObject {
 public:
  BuiltInEnvironment() : environment_(new Environment()) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<IBuiltInObject*>(this);
      AddRef();
      return S_OK;
    }
    if (IsEqualIID(iid, wv::IID_ICoreWebView2Environment)) {
      note("BuiltInEnvironment.QueryInterface ICoreWebView2Environment");
      return environment_->QueryInterface(iid, out);
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE slot3(void*, void*) override { return misused(3); }
  HRESULT STDMETHODCALLTYPE slot4(void*, void*) override { return misused(4); }
  HRESULT STDMETHODCALLTYPE slot5(void*, void*) override { return misused(5); }
  HRESULT STDMETHODCALLTYPE slot6(void*, void*) override { return misused(6); }
  HRESULT STDMETHODCALLTYPE slot7(void*, void*) override { return misused(7); }

 private:
  ~BuiltInEnvironment() { release(environment_); }
  static HRESULT misused(int slot) {
    note("BuiltInEnvironment slot " + std::to_string(slot) +
         " called without QueryInterface for the environment");
    return E_NOINTERFACE;
  }

  std::atomic<ULONG> count_{1};
  Environment* environment_;
};

#pragma GCC diagnostic pop

std::string apartment() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return "none";
  switch (type) {
    case APTTYPE_STA:
    case APTTYPE_MAINSTA:
      return "STA";
    case APTTYPE_MTA:
      return "MTA";
    default:
      return "other";
  }
}

std::string dpiAwareness() {
  using GetContext = HANDLE WINAPI();
  using GetAwareness = int WINAPI(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto* getContext = reinterpret_cast<GetContext*>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  auto* getAwareness = reinterpret_cast<GetAwareness*>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  if (getContext == nullptr || getAwareness == nullptr) return "unknown";
  return std::to_string(getAwareness(getContext()));
}

std::string targetVersion(IUnknown* options) {
  if (options == nullptr) return "<no options>";
  wv::ICoreWebView2EnvironmentOptions* typed = nullptr;
  if (FAILED(options->QueryInterface(wv::IID_ICoreWebView2EnvironmentOptions,
                                     reinterpret_cast<void**>(&typed))) ||
      typed == nullptr) {
    return "<options without the interface>";
  }
  LPWSTR version = nullptr;
  typed->get_TargetCompatibleBrowserVersion(&version);
  std::string result = narrow(version);
  CoTaskMemFree(version);
  typed->Release();
  return result;
}

// The loader passes on an environment; the installed runtime's entry point
// an object to ask for one (`builtIn`).
HRESULT startEnvironment(const std::string& entry, const wchar_t* userDataFolder, IUnknown* options,
                         wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler,
                         bool builtIn) {
  note(entry + " userDataFolder " + narrow(userDataFolder) + " target " + targetVersion(options) +
       " apartment " + apartment() + " dpiAwareness " + dpiAwareness());
  // The runtime's processes read it from the environment they inherit.
  const std::string background = env("WEBVIEW2_DEFAULT_BACKGROUND_COLOR");
  note("Environment WEBVIEW2_DEFAULT_BACKGROUND_COLOR " +
       (background.empty() ? std::string("unset") : background));
  if (handler == nullptr) return E_POINTER;
  checkHandlerIdentity(handler, wv::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                       "EnvironmentCompleted");
  makePostWindow();
  handler->AddRef();
  const int delay = std::atoi(env("ZENTAVO_FAKE_WEBVIEW2_DELAY_MS").c_str());
  post(
      [handler, builtIn] {
        if (env("ZENTAVO_FAKE_WEBVIEW2_FAIL") == "environment") {
          note("EnvironmentCompleted failing");
          handler->Invoke(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr);
        } else if (builtIn) {
          auto* object = new BuiltInEnvironment();
          note("EnvironmentCompleted");
          // The handler's parameter type is the environment's; the object
          // passed is not one, as with the runtime's entry point.
          handler->Invoke(S_OK, reinterpret_cast<wv::ICoreWebView2Environment*>(
                                    static_cast<IBuiltInObject*>(object)));
          object->Release();
        } else {
          auto* environment = new Environment();
          note("EnvironmentCompleted");
          handler->Invoke(S_OK, environment);
          environment->Release();
        }
        handler->Release();
      },
      delay > 0 ? static_cast<UINT>(delay) : 0);
  return S_OK;
}

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    wv::ICoreWebView2EnvironmentOptions* options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return startEnvironment(
      "CreateCoreWebView2EnvironmentWithOptions browserFolder " + narrow(browserExecutableFolder),
      userDataFolder, options, handler, false);
}

#ifndef FAKE_WEBVIEW2_WITHOUT_VERSION_QUERY
__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder, LPWSTR* version) {
  const std::string reported = env("ZENTAVO_FAKE_WEBVIEW2_VERSION");
  note("GetAvailableCoreWebView2BrowserVersionString browserFolder " +
       narrow(browserExecutableFolder));
  if (reported == "none") {
    *version = nullptr;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  const auto wide = zentavo::os::win32::toUtf16(reported.empty() ? "120.0.2210.91" : reported);
  *version = taskMemCopy(wide ? *wide : std::wstring(L"120.0.2210.91"));
  return S_OK;
}
#endif

__declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool useCustomLoader, wv::RuntimeType runtimeType, PCWSTR userDataFolder, IUnknown* options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return startEnvironment("CreateWebViewEnvironmentWithOptionsInternal useCustomLoader " +
                              std::to_string(useCustomLoader ? 1 : 0) + " runtimeType " +
                              std::to_string(runtimeType),
                          userDataFolder, options, handler, true);
}

}  // extern "C"
