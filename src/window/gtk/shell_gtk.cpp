// The window shell on Linux: a GtkWindow whose only child is a WebKitWebView.
//
// Everything runs on GLib's default main context, the one that gtk_main and
// our own loops iterate on the main thread.
//
// The window's place is GTK's pair: gtk_window_move's frame position and
// gtk_window_resize's client size, both logical pixels. A window manager's
// frame is not known before the window maps, so the fit on a screen counts
// the client area alone.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/shell.h"
#include "os/executable_path.h"
#include "window/formats_locale.h"
#include "window/page_origin.h"
#include "window/task_queue.h"

namespace zentavo::window {

namespace {

// The name of the script message channel between the page and the host.
constexpr const char* kChannel = "zentavo";

// Runs in the top document of the host's page before any of the page's
// scripts, after a line that sets `token` (pageScript). It gives the page
// the surface it has under WebView2, so the front end has one contract:
// window.chrome.webview.postMessage / addEventListener('message'), and
// window.external.invoke. The channel, JSON.stringify and the token are
// captured here, so a page that replaces window.webkit or JSON cannot cut
// itself off from the host, and no other script can read the token.
constexpr const char* kPageScript = R"JS(
  const channel = window.webkit.messageHandlers.zentavo;
  const stringify = JSON.stringify;
  const events = new EventTarget();
  const webview = {
    // Only strings reach the host, as only a string web message is echoed
    // under WebView2. They travel as JSON text, which keeps every string
    // exact, lone surrogates included, across WebKit's UTF-8 channel.
    postMessage: (message) => {
      if (typeof message === 'string') channel.postMessage(stringify([token, message]));
    },
    addEventListener: (type, listener, options) => events.addEventListener(type, listener, options),
    removeEventListener: (type, listener, options) => events.removeEventListener(type, listener, options),
  };
  Object.defineProperty(webview, '__zentavoDeliver', {
    value: (data) => events.dispatchEvent(new MessageEvent('message', { data })),
  });
  if (typeof window.chrome !== 'object' || window.chrome === null) {
    Object.defineProperty(window, 'chrome', { value: {}, writable: true, configurable: true });
  }
  window.chrome.webview = webview;
  // window.external may be a read-only accessor in WebKit; define it instead
  // of assigning, so the assignment cannot silently fail.
  Object.defineProperty(window, 'external', {
    value: { invoke: (s) => window.chrome.webview.postMessage(s) },
    writable: true,
    configurable: true,
  });
})();)JS";

// The host's half of the echo. `data` arrives as a JavaScript argument, never
// spliced into the source, so no string the page posts can become code.
constexpr const char* kDeliverScript =
    "const message = JSON.parse(data);"
    "const w = window.chrome && window.chrome.webview;"
    "if (typeof message === 'string' && w && w.__zentavoDeliver) w.__zentavoDeliver(message);";

// Run as the body of an async function: awaits the page's own farewell, if
// it has one. Whatever the page throws is the page's affair; the window goes.
constexpr const char* kBeforeCloseScript =
    "if (typeof window.zentavoBeforeClose === 'function') {"
    "  try { await window.zentavoBeforeClose(); } catch (e) {}"
    "}";

// Where the web view's asynchronous answers find the Window: set on the web
// view, which outlives any call still running in it, and cleared when the
// window goes, so that a late answer finds nothing.
constexpr const char* kWindowKey = "zentavo-window";

// WebKitGTK gives the page the language of LANG alone; the user's dates and
// clock follow LC_TIME, which the page learns before any of its scripts runs.
void addFormatsLocaleScript(WebKitUserContentManager* content) {
  const auto env = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  };
  const std::string source =
      formatsLocaleScript(formatsLocaleFrom(env("LC_ALL"), env("LC_TIME"), env("LANG")));
  if (source.empty()) return;
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// The running executable's file name, which names the web view's data
// folders; "zentavo" if it cannot be read.
std::string executableFileName() {
  const auto path = os::executablePath();
  if (!path || !path->has_filename()) return "zentavo";
  return path->filename().string();
}

// 128 bits from the system's random source, in hexadecimal: the channel's
// token for one start.
std::string newToken() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    token += part;
  }
  return token;
}

// The channel's script for `token`, which is hexadecimal and so needs no
// escaping inside the quotes.
std::string pageScript(const std::string& token) {
  return "(() => {\n  const token = '" + token + "';" + kPageScript;
}

// The documents the channel's script runs in: top documents of the page's
// scheme and host, which WebKit's patterns name without a port (the window
// loads no other port: onDecidePolicy); any top document where the page
// has no such origin (a data: URL, which the window cannot leave either).
std::string allowedPattern(std::string_view pageURL) {
  const std::string_view origin = originOf(pageURL);
  if (!origin.starts_with("http://") && !origin.starts_with("https://")) return {};
  const std::size_t authority = origin.find("://") + 3;
  const std::size_t hostEnd = origin[authority] == '['
                                  ? origin.find(']', authority) + 1
                                  : origin.find(':', authority);
  return std::string(origin.substr(0, hostEnd)) + "/*";
}

// WebKitGTK shows the page its dark scheme when the GTK theme is dark:
// asked for by the application setting, or named so (Adwaita-dark,
// Adwaita:dark).
bool systemPrefersDark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  gboolean preferDark = FALSE;
  gchar* themeName = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name",
               &themeName, nullptr);
  bool dark = preferDark != FALSE;
  if (themeName != nullptr) {
    gchar* lower = g_ascii_strdown(themeName, -1);
    dark = dark || g_str_has_suffix(lower, "-dark") || g_strrstr(lower, ":dark") != nullptr;
    g_free(lower);
    g_free(themeName);
  }
  return dark;
}

GdkRGBA toGdk(Rgb colour) {
  return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
}

// The window's own background, under the web view until it first paints
// and wherever it does not cover the window.
void paintWindowBackground(GtkWidget* window, Rgb colour) {
  char css[64];
  std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", colour.red,
                colour.green, colour.blue);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

std::vector<Monitor> monitorsOf(GdkDisplay* display) {
  std::vector<Monitor> monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle bounds{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &bounds);
    gdk_monitor_get_workarea(monitor, &work);
    monitors.push_back(Monitor{.bounds = {bounds.x, bounds.y, bounds.width, bounds.height},
                               .workArea = {work.x, work.y, work.width, work.height},
                               .primary = gdk_monitor_is_primary(monitor) != FALSE});
  }
  return monitors;
}

// `wanted` kept on a screen. Without a position, where the window manager
// will put the window is unknown: the size then fits the primary monitor.
Placement fitOnScreen(const Placement& wanted, GdkDisplay* display) {
  const std::vector<Monitor> monitors = monitorsOf(display);
  const Point at = wanted.position.value_or(Point{});
  const Rect frame{at.x, at.y, wanted.size.width, wanted.size.height};
  const Monitor* monitor = monitorFor(wanted.position ? frame : Rect{}, monitors);
  if (monitor == nullptr) return wanted;
  const Rect fitted = fitInto(frame, monitor->workArea);
  Placement placement = wanted;
  placement.size = {fitted.width, fitted.height};
  if (wanted.position) placement.position = Point{fitted.x, fitted.y};
  return placement;
}

}  // namespace

class Window {
 public:
  GtkWidget* window = nullptr;  // null once the top-level window is destroyed
  WebKitWebView* webView = nullptr;
  // Kept until destroy, so that its signal handler, which points at this
  // object, can be cut off whatever order GTK finalizes things in.
  WebKitUserContentManager* content = nullptr;
  GMainLoop* loop = nullptr;  // the loop of a running run(), if any
  std::string pageURL;        // the last URL navigated to
  // The normal place as last configured, and the maximized state, kept
  // up to date as the window changes, so that it outlives the window.
  Placement normal;
  GdkRGBA background{};    // the page's, until it paints
  MessageHandler handler;  // the host's part in the page's messages
  LinkOpener linkOpener;   // where a refused link the user followed goes
  // The channel's token, and its script for the page's URL.
  std::string token = newToken();
  WebKitUserScript* pageScript = nullptr;

  // Tasks queued by dispatch, from any thread. An idle source runs them on
  // this thread, one task per turn of the loop, like a thread's message
  // queue; the dispatch that finds the queue empty attaches it.
  TaskQueue tasks;
  bool draining = false;  // destroy is running the rest of the queue itself
  guint closeGrace = 0;   // the timer that ends the page's farewell, while it runs
  // Where a close may only hide the window (setKeepOnClose), and whether
  // this farewell ends the program whatever it says (quit).
  std::function<bool()> keepOnClose;
  bool quitting = false;

  // Runs the oldest task; keeps the source while more may be waiting.
  static gboolean runOne(gpointer self) {
    auto task = static_cast<Window*>(self)->tasks.pop();
    if (!task) return G_SOURCE_REMOVE;
    if (*task) (*task)();
    return G_SOURCE_CONTINUE;
  }

  // While maximized, GTK reports the maximized size; the normal one is the
  // one from before.
  static gboolean onConfigure(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* w = static_cast<Window*>(self);
    GtkWindow* window = GTK_WINDOW(widget);
    if (!gtk_window_is_maximized(window)) {
      Point position;
      Size size;
      gtk_window_get_position(window, &position.x, &position.y);
      gtk_window_get_size(window, &size.width, &size.height);
      w->normal.position = position;
      w->normal.size = size;
    }
    return FALSE;
  }

  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    static_cast<Window*>(self)->normal.maximized = maximized;
    return FALSE;
  }

  // The X server itself fills the window with this colour as it maps it,
  // before GTK has drawn anything: without it, the first frame shows what
  // lay beneath.
  static void onRealize(GtkWidget* widget, gpointer self) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(gtk_widget_get_window(widget),
                                   &static_cast<Window*>(self)->background);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

  // The user closed the window. It goes from the screen at once, but the
  // page is still given a moment to finish: the save of the user's last
  // change may still be on its way to the host.
  static gboolean onDelete(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* w = static_cast<Window*>(self);
    if (w->closeGrace != 0) return TRUE;
    gtk_widget_hide(widget);
    w->closeGrace = g_timeout_add(kPageCloseGraceMs, &Window::onGraceOver, w);
    webkit_web_view_call_async_javascript_function(w->webView, kBeforeCloseScript, -1, nullptr,
                                                   nullptr, nullptr, nullptr,
                                                   &Window::onFarewellDone, nullptr);
    return TRUE;
  }

  static void onFarewellDone(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);
    if (auto* w = static_cast<Window*>(g_object_get_data(view, kWindowKey))) w->finishClose();
  }

  static gboolean onGraceOver(gpointer self) {
    auto* w = static_cast<Window*>(self);
    w->closeGrace = 0;
    w->finishClose();
    return G_SOURCE_REMOVE;
  }

  void finishClose() {
    if (closeGrace != 0) g_source_remove(closeGrace);
    closeGrace = 0;
    if (window == nullptr) return;
    if (!quitting && keepOnClose && keepOnClose()) return;  // stays hidden
    gtk_widget_destroy(window);
  }

  static void onDestroy(GtkWidget*, gpointer self) {
    auto* w = static_cast<Window*>(self);
    if (w->webView != nullptr) g_object_set_data(G_OBJECT(w->webView), kWindowKey, nullptr);
    w->window = nullptr;
    w->webView = nullptr;
    if (w->loop != nullptr) g_main_loop_quit(w->loop);
  }

  // WebKit names no requesting origin for a clipboard read, so the main
  // frame's URL stands for it; the host's page has no frames of its own.
  // Returning FALSE leaves a request to WebKit's default, which refuses.
  static gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request,
                                      gpointer self) {
    if (!WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return FALSE;
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr || !grantsClipboardRead(uri, static_cast<Window*>(self)->pageURL)) {
      return FALSE;
    }
    webkit_permission_request_allow(request);
    return TRUE;
  }

  // A message from the channel's script is the JSON text of [token,
  // message]; one without this start's token did not come from the host's
  // top document, and is dropped unanswered. The handler's answer, or else
  // the message itself, goes back to the page as JSON text.
  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer self) {
    auto* w = static_cast<Window*>(self);
    if (w->webView == nullptr) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (value == nullptr || !jsc_value_is_string(value)) return;
    gchar* text = jsc_value_to_string(value);
    JSCValue* posted = jsc_value_new_from_json(jsc_value_get_context(value), text);
    g_free(text);
    if (posted == nullptr) return;
    if (JSCValue* message = w->messageOf(posted)) {
      w->answerOrEcho(message);
      g_object_unref(message);
    }
    g_object_unref(posted);
  }

  // The message string of a [token, message] pair that carries the token.
  JSCValue* messageOf(JSCValue* posted) const {
    if (!jsc_value_is_array(posted)) return nullptr;
    JSCValue* sent = jsc_value_object_get_property_at_index(posted, 0);
    gchar* sentToken = jsc_value_is_string(sent) ? jsc_value_to_string(sent) : nullptr;
    const bool carries = sentToken != nullptr && token == sentToken;
    g_free(sentToken);
    g_object_unref(sent);
    if (!carries) return nullptr;
    JSCValue* message = jsc_value_object_get_property_at_index(posted, 1);
    if (jsc_value_is_string(message)) return message;
    g_object_unref(message);
    return nullptr;
  }

  void answerOrEcho(JSCValue* message) {
    gchar* decoded = jsc_value_to_string(message);
    std::optional<std::string> said;
    const char* uri = webkit_web_view_get_uri(webView);
    if (handler && uri != nullptr && actsOnHost(uri, pageURL)) said = handler(decoded);
    g_free(decoded);
    JSCValue* reply =
        said ? jsc_value_new_string(jsc_value_get_context(message), said->c_str()) : message;
    gchar* json = jsc_value_to_json(reply, 0);
    if (json != nullptr) deliver(json);
    g_free(json);
    if (reply != message) g_object_unref(reply);
  }

  // Whether the web view may load `uri`: the host's page, another of its
  // origin, or a blob the page made (its downloads, "blob:" and the page's
  // origin).
  bool staysOnPage(const char* uri) const {
    if (uri == nullptr || pageURL.empty()) return false;
    std::string_view target(uri);
    if (target.starts_with("blob:")) target.remove_prefix(5);
    return pageURL == uri || sameOrigin(target, pageURL);
  }

  // Every navigation away from the host's page, and every new window, is
  // refused; a link the user followed goes to the opener.
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    auto* w = static_cast<Window*>(self);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && w->staysOnPage(uri)) return FALSE;
    const bool followed =
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    const std::string refused = uri != nullptr ? uri : "";
    webkit_policy_decision_ignore(decision);
    if (followed && w->linkOpener && !refused.empty()) w->linkOpener(refused);
    return TRUE;
  }

  // Posts the string whose JSON text is `json` to the page.
  void deliver(const gchar* json) {
    // A GVariant string must be valid UTF-8, whatever reached the channel.
    gchar* valid = g_utf8_validate(json, -1, nullptr) ? nullptr : g_utf8_make_valid(json, -1);
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert_value(&args, "data", g_variant_new_string(valid ? valid : json));
    g_free(valid);
    webkit_web_view_call_async_javascript_function(webView, kDeliverScript, -1,
                                                   g_variant_dict_end(&args), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
  }
};

base::Result<Window*> create(bool devTools, void* parentWindow, const WindowStart& start) {
  // GTK owns its top-level windows; there is nothing to parent to.
  (void)parentWindow;
  // Browser data lives per executable name, as the WebView2 profile folder
  // does on Windows: renaming the executable gives a new, empty profile.
  const std::string name = executableFileName();
  // With no command line handed to GTK, the program name (WM_CLASS, which
  // desktops group windows by) would be unknown.
  if (g_get_prgname() == nullptr) g_set_prgname(name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(base::Error::plain("cannot open display"));
  }

  auto* w = new Window;

  gchar* dataDir = g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr);
  gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), name.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
  g_free(dataDir);
  g_free(cacheDir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  // The channel's script comes with the page's URL (navigate).
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  addFormatsLocaleScript(content);
  g_signal_connect(content, "script-message-received::zentavo", G_CALLBACK(Window::onScriptMessage),
                   w);
  webkit_user_content_manager_register_script_message_handler(content, kChannel);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, devTools ? TRUE : FALSE);
  // The page is text and a small map that change once a second at most.
  // WebKit's compositing mode keeps redrawing the whole window, in software
  // where there is no GPU, and costs tens of percent of a core for a clock
  // that stays open all day; painting without it costs a few.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // The web view takes its own references to all three.
  w->webView =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(context);
  w->content = content;
  g_object_set_data(G_OBJECT(w->webView), kWindowKey, w);
  g_signal_connect(w->webView, "permission-request", G_CALLBACK(Window::onPermissionRequest), w);
  g_signal_connect(w->webView, "decide-policy", G_CALLBACK(Window::onDecidePolicy), w);

  const Rgb background =
      pageBackground(start.theme.value_or(systemPrefersDark() ? Theme::dark : Theme::light));
  w->background = toGdk(background);
  webkit_web_view_set_background_color(w->webView, &w->background);

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(w->window);
  gtk_window_set_title(gw, "");
  paintWindowBackground(w->window, background);
  w->normal = start.placement ? fitOnScreen(*start.placement, gtk_widget_get_display(w->window))
                              : Placement{std::nullopt, {640, 480}, false};
  gtk_window_set_default_size(gw, w->normal.size.width, w->normal.size.height);
  if (w->normal.position) gtk_window_move(gw, w->normal.position->x, w->normal.position->y);
  if (w->normal.maximized) gtk_window_maximize(gw);
  g_signal_connect(w->window, "realize", G_CALLBACK(Window::onRealize), w);
  g_signal_connect(w->window, "configure-event", G_CALLBACK(Window::onConfigure), w);
  g_signal_connect(w->window, "window-state-event", G_CALLBACK(Window::onWindowState), w);
  // Closing the window hides it and lets the page finish; its destruction
  // ends run.
  g_signal_connect(w->window, "delete-event", G_CALLBACK(Window::onDelete), w);
  g_signal_connect(w->window, "destroy", G_CALLBACK(Window::onDestroy), w);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->webView));
  gtk_widget_show_all(w->window);
  gtk_widget_grab_focus(GTK_WIDGET(w->webView));
  return w;
}

void setTitle(Window& window, std::string_view title) {
  if (window.window == nullptr) return;
  const std::string copy(title);
  gtk_window_set_title(GTK_WINDOW(window.window), copy.c_str());
}

void setSize(Window& window, int width, int height, SizeHint hint) {
  if (window.window == nullptr) return;
  GtkWindow* gw = GTK_WINDOW(window.window);
  // Start from no constraints, so a hint given earlier does not linger.
  gtk_widget_set_size_request(window.window, -1, -1);
  gtk_window_set_geometry_hints(gw, nullptr, nullptr, static_cast<GdkWindowHints>(0));
  switch (hint) {
    case SizeHint::none:
      gtk_window_set_resizable(gw, TRUE);
      break;
    case SizeHint::min:
    case SizeHint::max: {
      GdkGeometry geometry{};
      geometry.min_width = geometry.max_width = width;
      geometry.min_height = geometry.max_height = height;
      gtk_window_set_resizable(gw, TRUE);
      gtk_window_set_geometry_hints(gw, nullptr, &geometry,
                                    hint == SizeHint::min ? GDK_HINT_MIN_SIZE : GDK_HINT_MAX_SIZE);
      break;
    }
    case SizeHint::fixed:
      // A window that cannot be resized takes its child's requested size.
      gtk_widget_set_size_request(window.window, width, height);
      gtk_window_set_resizable(gw, FALSE);
      break;
  }
  // GTK sizes are logical pixels; GDK applies the display's scale.
  gtk_window_resize(gw, width, height);
  // A size of the host's own, unlike one the user drags, may not fit the
  // screen: the first window's kFirstSize on a 1366x768 one.
  if (hint == SizeHint::none) {
    Point at;
    gtk_window_get_position(gw, &at.x, &at.y);
    const Placement fitted =
        fitOnScreen(Placement{at, {width, height}, false}, gtk_widget_get_display(window.window));
    if (fitted.size != Size{width, height}) {
      gtk_window_resize(gw, fitted.size.width, fitted.size.height);
    }
    if (fitted.position != at) gtk_window_move(gw, fitted.position->x, fitted.position->y);
  }
}

void navigate(Window& window, std::string_view url) {
  if (window.webView == nullptr) return;
  window.pageURL = std::string(url);
  if (window.pageScript != nullptr) {
    webkit_user_content_manager_remove_script(window.content, window.pageScript);
    webkit_user_script_unref(window.pageScript);
  }
  const std::string pattern = allowedPattern(window.pageURL);
  const char* const allowed[] = {pattern.c_str(), nullptr};
  window.pageScript = webkit_user_script_new(
      pageScript(window.token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pattern.empty() ? nullptr : allowed, nullptr);
  webkit_user_content_manager_add_script(window.content, window.pageScript);
  webkit_web_view_load_uri(window.webView, window.pageURL.c_str());
}

void setMessageHandler(Window& window, MessageHandler handler) {
  window.handler = std::move(handler);
}

void setLinkOpener(Window& window, LinkOpener opener) { window.linkOpener = std::move(opener); }

void setTopmost(Window& window, bool on) {
  if (window.window == nullptr) return;
  // Asks the window manager for _NET_WM_STATE_ABOVE; before the window maps,
  // GTK sets the state itself.
  gtk_window_set_keep_above(GTK_WINDOW(window.window), on ? TRUE : FALSE);
}

void setPlacement(Window& window, const Placement& wanted) {
  if (window.window == nullptr) return;
  GtkWindow* gw = GTK_WINDOW(window.window);
  Placement target = wanted;
  if (!target.position) {
    Point at;
    gtk_window_get_position(gw, &at.x, &at.y);
    target.position = at;
  }
  const Placement fitted = fitOnScreen(target, gtk_widget_get_display(window.window));
  // The window manager handles these in order: the maximized window is
  // restored before it takes the new size and place.
  if (gtk_window_is_maximized(gw)) gtk_window_unmaximize(gw);
  gtk_window_resize(gw, fitted.size.width, fitted.size.height);
  gtk_window_move(gw, fitted.position->x, fitted.position->y);
  if (fitted.maximized) gtk_window_maximize(gw);
}

void dispatch(Window& window, std::function<void()> task) {
  // A queue that was not empty has a source attached already, unless destroy
  // is draining it. A source that found the queue empty just before this
  // push may still be attached beside the new one; each pops the oldest
  // task, on this one thread, so the order stays that of dispatch.
  if (!window.tasks.push(std::move(task)) || window.draining) return;
  // At default priority, so the tasks are not starved by a busy page.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &Window::runOne, &window, nullptr);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void present(Window& window) {
  // A window that the user has closed stays closed while the page finishes.
  if (window.window == nullptr || window.closeGrace != 0) return;
  // Maps the window again where it was iconified; present raises it and
  // asks the window manager (or, without one, the X server) for the focus.
  gtk_window_deiconify(GTK_WINDOW(window.window));
  gtk_window_present(GTK_WINDOW(window.window));
}

void setKeepOnClose(Window& window, std::function<bool()> keep) {
  window.keepOnClose = std::move(keep);
}

void toggleShown(Window& window) {
  if (window.window == nullptr || window.closeGrace != 0) return;
  GtkWindow* gw = GTK_WINDOW(window.window);
  if (gtk_widget_get_visible(window.window) && gtk_window_is_active(gw)) {
    gtk_widget_hide(window.window);
    return;
  }
  present(window);
}

void quit(Window& window) {
  if (window.window == nullptr) return;
  window.quitting = true;
  if (window.closeGrace != 0) return;  // the farewell under way ends in the window's end now
  Window::onDelete(window.window, nullptr, &window);
}

void run(Window& window) {
  if (window.window == nullptr) return;
  window.loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(window.loop);
  g_main_loop_unref(window.loop);
  window.loop = nullptr;
}

void destroy(Window* window) {
  if (window == nullptr) return;
  if (window->content != nullptr) {
    g_signal_handlers_disconnect_by_data(window->content, window);
    if (window->pageScript != nullptr) webkit_user_script_unref(window->pageScript);
    window->pageScript = nullptr;
    g_object_unref(window->content);
    window->content = nullptr;
  }
  if (window->window != nullptr) gtk_widget_destroy(window->window);
  window->draining = true;
  while (g_source_remove_by_user_data(window)) {
  }
  // Every task dispatched still runs once, in order, also those that the
  // remaining tasks dispatch.
  window->tasks.drain();
  delete window;
}

Placement placement(const Window& window) { return window.normal; }

void* nativeHandle(const Window& window) { return window.window; }

}  // namespace zentavo::window
