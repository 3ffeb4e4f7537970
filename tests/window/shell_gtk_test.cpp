// The GTK window shell against a real X server (a private Xvfb) and a real
// WebKitGTK web view.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "window/shell.h"
#include "tests/window/placement_print.h"

namespace zentavo::window {
namespace {

namespace fs = std::filesystem;

// One Xvfb for the whole program, on a display that it picks itself
// (-displayfd), so parallel tests never race for a display number; its
// screen is ZENTAVO_TEST_SCREEN (as Xvfb's -screen takes it) or 1920x1080. The web
// view's data goes to a private folder, not the user's.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("zentavo-shell-" + std::to_string(getpid()));
    fs::create_directories(home_);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home_.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      const char* screen = std::getenv("ZENTAVO_TEST_SCREEN");
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
             screen != nullptr ? screen : "1920x1080x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

 private:
  pid_t pid_ = -1;
  fs::path home_;
};

const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

GtkWindow* gtkWindow(const Window& window) { return GTK_WINDOW(nativeHandle(window)); }

WebKitWebView* webViewOf(const Window& window) {
  return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(gtkWindow(window))));
}

// Turns the main loop until `done` holds or a generous deadline passes.
template <class Done>
bool spinUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Serves one fixed page to every request on a loopback port, so the page has
// a secure (potentially trustworthy) origin as the host's pages do; a path
// given in `replies` gets its own whole HTTP reply instead.
class PageServer {
 public:
  explicit PageServer(std::string html, std::map<std::string, std::string> replies = {})
      : html_(std::move(html)), replies_(std::move(replies)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        const ssize_t got = read(c, buf, sizeof buf - 1);
        const std::string request(buf, got > 0 ? static_cast<std::size_t>(got) : 0);
        const std::string path = request.substr(request.find(' ') + 1,
                                                request.find(' ', request.find(' ') + 1) -
                                                    request.find(' ') - 1);
        std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
            "Content-Length: " +
            std::to_string(html_.size()) + "\r\n\r\n" + html_;
        if (const auto own = replies_.find(path); own != replies_.end()) reply = own->second;
        (void)!write(c, reply.data(), reply.size());
        close(c);
      }
    });
  }
  ~PageServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  std::string html_;
  std::map<std::string, std::string> replies_;
  int fd_ = -1;
  unsigned short port_ = 0;
  std::thread thread_;
};

std::string titleOf(WebKitWebView* view) {
  const char* t = webkit_web_view_get_title(view);
  return t != nullptr ? t : "";
}

Window* makeWindow() {
  base::Result<Window*> created = create(true, nullptr);
  EXPECT_TRUE(created.has_value()) << created.error().message;
  return created.value_or(nullptr);
}

// Navigates the window to the host's own page and, for a `shown` page of
// another origin, then tries to lead the web view there as a dropped link
// or the page itself would, not through the host's navigate. The window
// stays on the host's page: true once it shows `own` again, ready and no
// longer loading, with the attempt refused.
bool openLedTo(Window& window, const PageServer& own, const PageServer& shown) {
  navigate(window, own.url());
  WebKitWebView* view = webViewOf(window);
  if (!spinUntil([&] { return titleOf(view) == "ready"; })) return false;
  if (&shown == &own) return true;
  webkit_web_view_load_uri(view, shown.url().c_str());
  // The refusal comes back from the policy decision at once; a few turns
  // of the loop let a load that was not refused begin.
  spinUntil([] { return false; }, std::chrono::seconds(1));
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && uri == own.url() && titleOf(view) == "ready" &&
         !webkit_web_view_is_loading(view);
}

TEST(GtkShell, CreateShowsAnUntitledWindowWithDeveloperExtras) {
  Window* window = makeWindow();
  ASSERT_NE(window, nullptr);
  GtkWindow* gw = gtkWindow(*window);
  ASSERT_NE(gw, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(gw)));
  EXPECT_STREQ(gtk_window_get_title(gw), "");
  WebKitWebView* view = webViewOf(*window);
  ASSERT_TRUE(WEBKIT_IS_WEB_VIEW(view));
  EXPECT_TRUE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
  // The profile is named after the executable, under the user's data folder.
  WebKitWebsiteDataManager* data =
      webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view));
  const fs::path expected = fs::path(g_get_user_data_dir()) / "window_gtk_tests";
  EXPECT_EQ(fs::path(webkit_website_data_manager_get_base_data_directory(data)), expected);
  destroy(window);
}

TEST(GtkShell, SetSizeGivesTheClientAreaAndKeepsItResizable) {
  Window* window = makeWindow();
  ASSERT_NE(window, nullptr);
  GtkWindow* gw = gtkWindow(*window);
  setTitle(*window, "Zentavo");
  setSize(*window, 1400, 900, SizeHint::none);
  int width = 0, height = 0;
  EXPECT_TRUE(spinUntil([&] {
    gtk_window_get_size(gw, &width, &height);
    return width == 1400 && height == 900;
  })) << width
      << "x" << height;
  EXPECT_TRUE(gtk_window_get_resizable(gw));
  EXPECT_STREQ(gtk_window_get_title(gw), "Zentavo");

  setSize(*window, 800, 600, SizeHint::fixed);
  EXPECT_FALSE(gtk_window_get_resizable(gw));
  setSize(*window, 1400, 900, SizeHint::none);
  EXPECT_TRUE(gtk_window_get_resizable(gw));
  destroy(window);
}

TEST(GtkShell, DispatchRunsEachTaskOnceInOrderOnTheMainThread) {
  Window* window = makeWindow();
  ASSERT_NE(window, nullptr);
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<int> order;
  bool allOnMain = true;
  auto record = [&](int n) {
    return [&, n] {
      order.push_back(n);
      if (std::this_thread::get_id() != mainThread) allOnMain = false;
    };
  };
  for (int n = 1; n <= 3; ++n) dispatch(*window, record(n));
  // A task that dispatches runs its follower after everything already queued.
  dispatch(*window, [&] {
    record(4)();
    dispatch(*window, record(7));
  });
  // From another thread, before the loop runs.
  std::thread([&] {
    dispatch(*window, record(5));
    dispatch(*window, record(6));
  }).join();
  dispatch(*window, [&] {
    dispatch(*window, [&] {
      // Queued after 7; closes the window, which must end run.
      gtk_window_close(gtkWindow(*window));
    });
  });
  run(*window);
  EXPECT_EQ(nativeHandle(*window), nullptr);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(allOnMain);

  // What is still queued when the window goes runs in destroy, in order.
  order.clear();
  dispatch(*window, record(8));
  dispatch(*window, [&] {
    record(9)();
    dispatch(*window, record(10));
  });
  destroy(window);
  EXPECT_EQ(order, (std::vector<int>{8, 9, 10}));
}

// The page's contract: window.external.invoke and chrome.webview.postMessage
// reach the host, which echoes the string back as a message event; the
// caption stays what setTitle set whatever the page's title.
TEST(GtkShell, PageMessagesAreEchoedAndTheCaptionStays) {
  Window* window = makeWindow();
  ASSERT_NE(window, nullptr);
  setTitle(*window, "Zentavo");
  // The strings hold quotes, a backslash and a closing script tag: the echo
  // must carry them as data, never as code.
  const std::string page =
      "data:text/html,<!doctype html><script>"
      "const got = [];"
      "window.chrome.webview.addEventListener('message', e => {"
      "  got.push(e.data);"
      "  if (got.length === 3) document.title = 'echo:' + JSON.stringify(got);"
      "});"
      "window.external.invoke('a \"b\" \\\\ \\x3c/script>');"
      "window.chrome.webview.postMessage('second');"
      "window.chrome.webview.postMessage({ notAString: true });"
      // A lone surrogate has no UTF-8 form, yet comes back unchanged.
      "window.chrome.webview.postMessage('\\ud800!');"
      "</script>";
  navigate(*window, page);
  WebKitWebView* view = webViewOf(*window);
  std::string title;
  EXPECT_TRUE(spinUntil([&] {
    title = titleOf(view);
    return title.starts_with("echo:");
  })) << "page title: "
      << title;
  EXPECT_EQ(title, R"(echo:["a \"b\" \\ </script>","second","\ud800!"])");
  EXPECT_STREQ(gtk_window_get_title(gtkWindow(*window)), "Zentavo");
  destroy(window);
}

// The page learns the formats locale (LC_TIME's, where it differs from
// LANG's language) before any of its scripts runs; nothing when the formats
// are C's.
TEST(GtkShell, ThePageIsToldTheFormatsLocale) {
  struct Case {
    const char* lcAll;
    const char* lcTime;
    const char* lang;
    std::string told;
  };
  const Case cases[] = {
      {nullptr, "de_DE.UTF-8", "en_US.UTF-8", "de-DE"},
      {nullptr, nullptr, "ja_JP.UTF-8", "ja-JP"},
      {"en_GB.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", "en-GB"},
      {nullptr, nullptr, "C.UTF-8", "undefined"},
  };
  const char* names[] = {"LC_ALL", "LC_TIME", "LANG"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  }
  const std::string page =
      "data:text/html,<!doctype html><script>"
      "document.title = 'formats:' + String(window.zentavoFormats);"
      "</script>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    const char* values[] = {c.lcAll, c.lcTime, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i] != nullptr)
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    }
    Window* window = makeWindow();
    ASSERT_NE(window, nullptr);
    navigate(*window, page);
    WebKitWebView* view = webViewOf(*window);
    std::string title;
    EXPECT_TRUE(spinUntil([&] {
      title = titleOf(view);
      return title.starts_with("formats:");
    })) << "page title: "
        << title;
    EXPECT_EQ(title, "formats:" + c.told);
    destroy(window);
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i])
      setenv(names[i], saved[i]->c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

// The host's own messages: the handler answers those of the page that the
// host navigated to, in place of the echo; a message the handler does not
// know gets the echo alone. A page of another origin never replaces the
// host's: led there, the window stays, and its page is still answered.
TEST(GtkShell, TheHandlerAnswersOnlyThePagesOwnOrigin) {
  // The page escapes its é, so that it arrives whatever charset it is read in.
  const std::string page =
      "<!doctype html><title>ready</title><script>"
      "const got = [];"
      "window.chrome.webview.addEventListener('message', e => {"
      "  got.push(e.data);"
      "  if (got.length === 2) document.title = 'got:' + JSON.stringify(got);"
      "});"
      "function send() {"
      "  window.chrome.webview.postMessage('{\"window\":\"mini\"}');"
      "  window.chrome.webview.postMessage('unknown \\u00e9');"
      "}"
      "</script>";
  PageServer own(page);
  PageServer foreign(page);
  struct Case {
    const PageServer* shown;
    std::string expected;
    std::vector<std::string> handled;
  };
  const Case cases[] = {
      {&own,
       "got:[\"answer \\\"\u00e9\\\"\",\"unknown \u00e9\"]",
       {R"({"window":"mini"})", "unknown \u00e9"}},
      {&foreign,
       "got:[\"answer \\\"\u00e9\\\"\",\"unknown \u00e9\"]",
       {R"({"window":"mini"})", "unknown \u00e9"}},
  };
  for (const Case& c : cases) {
    Window* window = makeWindow();
    ASSERT_NE(window, nullptr);
    std::vector<std::string> handled;
    setMessageHandler(*window, [&handled](std::string_view message) -> std::optional<std::string> {
      handled.emplace_back(message);
      if (message == R"({"window":"mini"})") return std::string("answer \"\u00e9\"");
      return std::nullopt;
    });
    ASSERT_TRUE(openLedTo(*window, own, *c.shown)) << c.shown->url();
    WebKitWebView* view = webViewOf(*window);
    webkit_web_view_evaluate_javascript(view, "send()", -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    std::string title;
    EXPECT_TRUE(spinUntil([&] {
      title = titleOf(view);
      return title.starts_with("got:");
    })) << title;
    EXPECT_EQ(title, c.expected) << c.shown->url();
    EXPECT_EQ(handled, c.handled) << c.shown->url();
    destroy(window);
  }
}

// Reading the clipboard asks WebKit for permission. The shell grants it to
// the page it navigated to, so that page reads without a prompt; a page of
// another origin never gets to ask, since the web view cannot be led to one
// (the window stays on the host's page, which reads). The read runs as a
// user gesture (from the host's script call), as it would from a click.
TEST(GtkShell, ClipboardReadIsGrantedToThePagesOwnOriginOnly) {
  const std::string page =
      "<!doctype html><title>ready</title><script>"
      "function readClipboard() {"
      "  navigator.clipboard.readText().then(t => document.title = 'clip:' + t,"
      "                                      e => document.title = 'error:' + e.name);"
      "}"
      "</script>";
  PageServer own(page);
  PageServer foreign(page);  // another port: another origin
  struct Case {
    const PageServer* shown;
    std::string expected;
  };
  const Case cases[] = {
      {&own, "clip:from the host"},
      {&foreign, "clip:from the host"},
  };
  for (const Case& c : cases) {
    Window* window = makeWindow();
    ASSERT_NE(window, nullptr);
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "from the host", -1);
    ASSERT_TRUE(openLedTo(*window, own, *c.shown)) << c.shown->url();
    WebKitWebView* view = webViewOf(*window);
    webkit_web_view_evaluate_javascript(view, "readClipboard()", -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    std::string title;
    EXPECT_TRUE(spinUntil([&] {
      title = titleOf(view);
      return title != "ready";
    }));
    EXPECT_EQ(title, c.expected) << c.shown->url();
    destroy(window);
  }
}

std::string replace(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

std::string httpReply(std::string_view head, std::string_view body) {
  return "HTTP/1.1 " + std::string(head) + "\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// A frame's tries at the channel: a guessed token, no token, raw text, and
// the page's own surface where it has one; then it tells the top document.
constexpr std::string_view kFrameTries =
    "<!doctype html><script>"
    "const on = '{\"window\":\"mini\",\"on\":true}';"
    "const h = window.webkit && window.webkit.messageHandlers &&"
    "          window.webkit.messageHandlers.zentavo;"
    "function tryAll() {"
    "  if (h) {"
    "    h.postMessage(JSON.stringify(['00000000000000000000000000000000', on]));"
    "    h.postMessage(JSON.stringify(on));"
    "    h.postMessage(on);"
    "  }"
    "  if (window.chrome && window.chrome.webview) window.chrome.webview.postMessage(on);"
    "}"
    "tryAll();"
    "parent.postMessage('frame done', '*');"
    "if (location.hash === '#keep') setInterval(tryAll, 5);"
    "</script>";

// The host's top page with two frames that try the channel (FRAME: one of
// another origin, and one of the host's own), and its own message once both
// have tried (or after a while, for a frame that never loads).
constexpr std::string_view kFramedPage =
    "<!doctype html><title>ready</title><script>"
    "const got = [];"
    "window.chrome.webview.addEventListener('message', e => {"
    "  got.push(e.data);"
    "  document.title = 'got:' + JSON.stringify(got);"
    "});"
    "let frames = 0, sent = false;"
    "function send() {"
    "  if (sent) return;"
    "  sent = true;"
    "  setTimeout(() => window.chrome.webview.postMessage('{\"window\":\"mini\"}'), 300);"
    "}"
    "window.addEventListener('message', e => { if (e.data === 'frame done' && ++frames === 2) send(); });"
    "setTimeout(send, 3000);"
    "</script><iframe src='FOREIGN'></iframe><iframe src='/frame'></iframe>";

// Only the host's top document acts: frames, of another origin or of the
// host's own, that post on the channel are neither answered nor echoed, nor
// do they reach the handler, also while the window loads the host's page
// again and again (the navigation race).
TEST(GtkShellBridge, OnlyTheHostsTopDocumentActs) {
  struct Case {
    const char* what;
    const char* fragment;  // "#keep": the frames post without a pause
    int reloads;
  };
  const Case cases[] = {
      {"frames post once", "", 0},
      {"frames keep posting while the page loads again", "#keep", 3},
  };
  PageServer foreign{std::string(kFrameTries)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageServer own(replace(std::string(kFramedPage), "FOREIGN", foreign.url() + c.fragment),
                   {{"/frame", httpReply("200 OK", kFrameTries)}});
    Window* window = makeWindow();
    ASSERT_NE(window, nullptr);
    std::vector<std::string> handled;
    setMessageHandler(*window, [&handled](std::string_view message) -> std::optional<std::string> {
      handled.emplace_back(message);
      return std::string("answered");
    });
    WebKitWebView* view = webViewOf(*window);
    for (int load = 0; load <= c.reloads; ++load) {
      navigate(*window, own.url());
      spinUntil([&] { return titleOf(view) == "ready"; });
    }
    std::string title;
    EXPECT_TRUE(spinUntil([&] {
      title = titleOf(view);
      return title.starts_with("got:");
    })) << title;
    spinUntil([] { return false; }, std::chrono::seconds(1));  // stragglers
    EXPECT_EQ(titleOf(view), R"(got:["answered"])");
    EXPECT_EQ(handled, std::vector<std::string>{R"({"window":"mini"})"});
    EXPECT_STREQ(webkit_web_view_get_uri(view), own.url().c_str());
    destroy(window);
  }
}

// The window never leaves the host's page: whatever leads elsewhere (a
// script, a link, a link with a target, window.open, a redirect of the
// host's own, a link dropped on the window, which loads it as the host did
// not ask) is refused, no window opens, and the links the user followed go
// to the opener.
TEST(GtkShellBridge, TheWindowStaysOnTheHostsPage) {
  PageServer foreign("<!doctype html><title>foreign</title>");
  const std::string maps = "https://www.google.com/maps/place/Oslo";
  PageServer own("<!doctype html><title>ready</title><body></body>",
                 {{"/redirect", httpReply("302 Found\r\nLocation: " + foreign.url(), "")}});
  const std::string click =
      "const a = document.createElement('a'); a.href = 'URL'; a.target = 'TARGET';"
      "document.body.append(a); a.click();";
  struct Case {
    const char* what;
    std::string script;  // run in the page; empty: load `load` as a drop does
    std::string load;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"a script leads away", "location.href = '" + foreign.url() + "'", "", {}},
      {"a link", replace(replace(click, "URL", foreign.url()), "TARGET", "_self"), "",
       {foreign.url()}},
      {"a Maps link with a target", replace(replace(click, "URL", maps), "TARGET", "_blank"), "",
       {maps}},
      // Without a user's gesture WebKit blocks it as a pop-up before asking.
      {"window.open", "window.open('" + foreign.url() + "')", "", {}},
      {"a redirect to another origin", "location.href = '/redirect'", "", {}},
      {"a dropped link", "", foreign.url(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window* window = makeWindow();
    ASSERT_NE(window, nullptr);
    std::vector<std::string> opened;
    setLinkOpener(*window, [&opened](std::string_view url) { opened.emplace_back(url); });
    navigate(*window, own.url());
    WebKitWebView* view = webViewOf(*window);
    ASSERT_TRUE(spinUntil([&] { return titleOf(view) == "ready"; }));
    if (c.script.empty()) {
      webkit_web_view_load_uri(view, c.load.c_str());
    } else {
      webkit_web_view_evaluate_javascript(view, c.script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    }
    spinUntil([] { return false; }, std::chrono::seconds(2));
    EXPECT_STREQ(webkit_web_view_get_uri(view), own.url().c_str());
    EXPECT_EQ(titleOf(view), "ready");
    EXPECT_FALSE(webkit_web_view_is_loading(view));
    EXPECT_EQ(opened, c.opened);
    destroy(window);
  }
}

// The primary monitor's work area; without a window manager, its bounds.
Rect primaryWorkArea() {
  if (!gtk_init_check(nullptr, nullptr)) return Rect{};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  return Rect{work.x, work.y, work.width, work.height};
}

Window* makeWindowAt(const Placement& placement, std::optional<Theme> theme = std::nullopt) {
  base::Result<Window*> created = create(true, nullptr, WindowStart{placement, theme});
  EXPECT_TRUE(created.has_value()) << created.error().message;
  return created.value_or(nullptr);
}

// Where the window stands on the screen and how large its client area is,
// once GTK has heard back from the X server.
Rect shownFrame(Window& window, const Rect& expected) {
  GtkWindow* gw = gtkWindow(window);
  Rect shown;
  spinUntil([&] {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gw));
    if (gdk == nullptr || !gdk_window_is_viewable(gdk)) return false;
    gdk_window_get_root_origin(gdk, &shown.x, &shown.y);
    gtk_window_get_size(gw, &shown.width, &shown.height);
    return shown == expected;
  });
  return shown;
}

// The mini window's place, and the normal window's again: setPlacement
// moves and sizes a shown window, a position left out keeps it where it is,
// and a place off the screen comes back onto it.
TEST(GtkShellPlacement, APlacementOfTheHostsOwnMovesTheShownWindow) {
  const Rect work = primaryWorkArea();
  Window* window = makeWindowAt(Placement{Point{100, 100}, {900, 600}, false});
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(shownFrame(*window, Rect{100, 100, 900, 600}), (Rect{100, 100, 900, 600}));
  struct Step {
    Placement to;
    Rect shown;
  };
  const Step steps[] = {
      {{Point{300, 40}, {320, 440}, false}, {300, 40, 320, 440}},
      {{std::nullopt, {900, 600}, false}, {300, 40, 900, 600}},
      {{Point{9000, 40}, {320, 440}, false}, {work.x + work.width - 320, 40, 320, 440}},
  };
  for (const Step& step : steps) {
    setPlacement(*window, step.to);
    EXPECT_EQ(shownFrame(*window, step.shown), step.shown);
  }
  destroy(window);
}

// A restart gives back the place that the window had when it closed: the
// record that placement() reads is the one that create applies.
TEST(GtkShellPlacement, APlacementComesBackAsItWasShown) {
  const Rect work = primaryWorkArea();
  struct Case {
    const char* what;
    Placement start;
    Rect shown;  // frame position and client size
  };
  const Case cases[] = {
      {"moved and resized", {Point{200, 50}, {1000, 700}, false}, {200, 50, 1000, 700}},
      {"off every monitor: on the primary one, whole",
       {Point{5000, 3000}, {1000, 700}, false},
       {work.x + work.width - 1000, work.y + work.height - 700, 1000, 700}},
      {"above and left of the screen: pulled in",
       {Point{-300, -200}, {800, 600}, false},
       {work.x, work.y, 800, 600}},
      {"larger than the screen: shrunk to it",
       {Point{0, 0}, {work.width + 500, work.height + 300}, false},
       {work.x, work.y, work.width, work.height}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window* window = makeWindowAt(c.start);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(shownFrame(*window, c.shown), c.shown);
    const Placement read = placement(*window);
    EXPECT_EQ(read,
              (Placement{Point{c.shown.x, c.shown.y}, {c.shown.width, c.shown.height}, false}));
    destroy(window);
  }
}

// The user moves and resizes the window, then closes it: what placement()
// reads after the close is the last place, ready to be stored.
TEST(GtkShellPlacement, TheLastPlaceOutlivesTheWindow) {
  Window* window = makeWindowAt({Point{100, 100}, {900, 600}, false});
  ASSERT_NE(window, nullptr);
  GtkWindow* gw = gtkWindow(*window);
  ASSERT_EQ(shownFrame(*window, {100, 100, 900, 600}), (Rect{100, 100, 900, 600}));
  gtk_window_move(gw, 240, 130);
  gtk_window_resize(gw, 1010, 640);
  EXPECT_TRUE(spinUntil([&] { return placement(*window).size == Size{1010, 640}; }));
  gtk_window_close(gw);
  EXPECT_TRUE(spinUntil([&] { return nativeHandle(*window) == nullptr; }));
  EXPECT_EQ(placement(*window), (Placement{Point{240, 130}, {1010, 640}, false}));
  destroy(window);
}

// The first start's 1400x900 at the system's position fits the screen: on
// a 1366x768 one (ZENTAVO_TEST_SCREEN), the whole window is on it, whether
// the size comes with create or from setSize after it.
TEST(GtkShellPlacement, TheFirstWindowFitsTheScreen) {
  const Rect work = primaryWorkArea();
  const Rect expected{work.x, work.y, std::min(1400, work.width), std::min(900, work.height)};
  for (const bool sizedLater : {false, true}) {
    SCOPED_TRACE(sizedLater ? "setSize" : "create");
    Window* window = sizedLater ? makeWindow() : makeWindowAt({std::nullopt, {1400, 900}, false});
    ASSERT_NE(window, nullptr);
    if (sizedLater) setSize(*window, 1400, 900, SizeHint::none);
    const Rect shown = shownFrame(*window, expected);
    EXPECT_EQ(shown, expected);
    EXPECT_LE(shown.x + shown.width, work.x + work.width);
    EXPECT_LE(shown.y + shown.height, work.y + work.height);
    destroy(window);
  }
}

// The colour of the screen at `x`, `y` of the root window, as the X
// server shows it.
Rgb screenPixel(int x, int y) {
  GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (pixel == nullptr) return Rgb{};
  const guchar* p = gdk_pixbuf_get_pixels(pixel);
  const Rgb colour{p[0], p[1], p[2]};
  g_object_unref(pixel);
  return colour;
}

// Answers every request with the start of a page, then holds the
// connection open: the web view has a document to draw, whose style sheet
// never comes, as when the host's page is still loading.
class StalledPageServer {
 public:
  StalledPageServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        (void)!read(c, buf, sizeof buf);
        // Past the first 512 bytes, which WebKit waits for to sniff the type.
        const std::string start =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
            "<!doctype html><html><head><title>stalled</title></head><body><p>" +
            std::string(1024, ' ');
        (void)!write(c, start.data(), start.size());
        held_.push_back(c);
      }
    });
  }
  ~StalledPageServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
    for (const int c : held_) close(c);
  }
  StalledPageServer(const StalledPageServer&) = delete;
  StalledPageServer& operator=(const StalledPageServer&) = delete;
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_ = -1;
  unsigned short port_ = 0;
  std::vector<int> held_;
  std::thread thread_;
};

// From the first frame after the window maps, through the page's start
// (a document without its style sheet yet), the window shows the page's
// background colour for the theme: never white, nor anything else.
TEST(GtkShellBackground, TheFirstFramesAreThePagesBackground) {
  const StalledPageServer server;
  for (const Theme theme : {Theme::light, Theme::dark}) {
    SCOPED_TRACE(theme == Theme::dark ? "dark" : "light");
    const Rgb expected = pageBackground(theme);
    Window* window = makeWindowAt({Point{50, 40}, {600, 400}, false}, theme);
    ASSERT_NE(window, nullptr);
    navigate(*window, server.url());
    GtkWidget* widget = GTK_WIDGET(gtkWindow(*window));
    ASSERT_TRUE(spinUntil([&] {
      GdkWindow* gdk = gtk_widget_get_window(widget);
      return gdk != nullptr && gdk_window_is_viewable(gdk);
    }));
    // Every turn of the loop may draw a frame: the corners and the middle
    // after each, until the document has been drawn a few turns.
    const Point points[] = {{52, 42}, {648, 42}, {350, 240}, {52, 438}, {648, 438}};
    bool committed = false;
    g_signal_connect(webViewOf(*window), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                       if (event == WEBKIT_LOAD_COMMITTED) *static_cast<bool*>(flag) = true;
                     }),
                     &committed);
    int frame = 0;
    int afterDocument = 0;
    const bool drawn = spinUntil([&] {
      gdk_display_sync(gdk_display_get_default());
      for (const Point& p : points) {
        const Rgb shown = screenPixel(p.x, p.y);
        EXPECT_EQ(shown, expected) << "frame " << frame << " at " << p.x << "," << p.y;
        if (shown != expected) return true;
      }
      ++frame;
      if (committed) ++afterDocument;
      return afterDocument >= 20;
    });
    EXPECT_TRUE(drawn) << "the document never came";
    destroy(window);
  }
}

}  // namespace
}  // namespace zentavo::window
