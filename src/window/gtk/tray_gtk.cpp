// The tray on Linux: a StatusNotifierItem through libayatana-appindicator3,
// with the icon city's "Tokyo 21:05" as its label and the same menu as on
// Windows, and the global shortcut as an X11 key grab.
//
// The library is loaded at run time (dlopen), with the few functions used
// declared here from its published C interface, so that Zentavo runs where
// it is not installed. The tray is available only where the library loads
// and a StatusNotifierWatcher owns its name on the session bus (GNOME
// without its extension has none): elsewhere close to the tray is not
// offered. The library shows the menu on a left click too, so the label's
// click opens the menu rather than the window.
//
// The shortcut is grabbed on the root window with every combination of
// Num Lock and Caps Lock, as X delivers a key with those modifiers set as
// a different one. A grab that another client holds fails with BadAccess,
// reported as taken. Wayland has no global grab: unavailable there.
#include "window/tray.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace zentavo::window {
namespace {

// libayatana-appindicator3's interface, as its documentation states it.
using AppIndicator = void;
constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusActive = 1;
struct Indicator {
  AppIndicator* (*create)(const char* id, const char* iconName, int category) = nullptr;
  void (*setStatus)(AppIndicator*, int status) = nullptr;
  void (*setMenu)(AppIndicator*, GtkMenu* menu) = nullptr;
  void (*setLabel)(AppIndicator*, const char* label, const char* guide) = nullptr;
  void (*setTitle)(AppIndicator*, const char* title) = nullptr;
};

constexpr char kLibrary[] = "libayatana-appindicator3.so.1";
constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kIconName[] = "preferences-system-time";
constexpr int kTimerSlackMs = 50;

template <class Fn>
bool load(void* library, const char* name, Fn& to) {
  to = reinterpret_cast<Fn>(dlsym(library, name));
  return to != nullptr;
}

// The library's functions, loaded once; nothing where it is missing.
const Indicator* indicatorLibrary() {
  static const std::optional<Indicator> loaded = []() -> std::optional<Indicator> {
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    Indicator i;
    if (load(library, "app_indicator_new", i.create) &&
        load(library, "app_indicator_set_status", i.setStatus) &&
        load(library, "app_indicator_set_menu", i.setMenu) &&
        load(library, "app_indicator_set_label", i.setLabel) &&
        load(library, "app_indicator_set_title", i.setTitle)) {
      return i;
    }
    return std::nullopt;
  }();
  return loaded ? &*loaded : nullptr;
}

bool watcherPresent() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", kWatcher), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned != FALSE;
}

UnixMs nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

class Tray {
 public:
  TrayCommands commands;
  const Indicator* library = nullptr;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  GtkWidget* keepOnTop = nullptr;
  GtkWidget* startAtSignIn = nullptr;
  bool watcher = false;
  guint watch = 0;
  guint minuteTimer = 0;
  std::optional<TrayView> view;
  // The grab: the key and modifiers grabbed on the root window, if any.
  Display* display = nullptr;
  KeyCode grabbedKey = 0;
  unsigned grabbedModifiers = 0;
  bool filtering = false;
  bool updating = false;  // the check items are being set, not clicked

  static void onItem(GtkMenuItem* item, gpointer self) {
    auto* tray = static_cast<Tray*>(self);
    if (tray->updating) return;
    const auto* command =
        static_cast<const std::function<void()>*>(g_object_get_data(G_OBJECT(item), "command"));
    if (command != nullptr && *command) (*command)();
    tray->tick();
  }

  static void onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    static_cast<Tray*>(self)->watcher = true;
  }
  static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<Tray*>(self)->watcher = false;
  }

  static gboolean onMinute(gpointer self) {
    auto* tray = static_cast<Tray*>(self);
    tray->minuteTimer = 0;
    tray->draw();
    tray->armMinuteTimer();
    return G_SOURCE_REMOVE;
  }

  static GdkFilterReturn onXEvent(GdkXEvent* native, GdkEvent*, gpointer self) {
    auto* tray = static_cast<Tray*>(self);
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != KeyPress || tray->grabbedKey == 0) return GDK_FILTER_CONTINUE;
    const unsigned relevant = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;
    if (event->xkey.keycode != tray->grabbedKey ||
        (event->xkey.state & relevant) != tray->grabbedModifiers) {
      return GDK_FILTER_CONTINUE;
    }
    if (tray->commands.toggleWindow) tray->commands.toggleWindow();
    return GDK_FILTER_REMOVE;
  }

  GtkWidget* addItem(std::string_view label, const std::function<void()>* command, bool check) {
    const std::string text(label);
    GtkWidget* item = check ? gtk_check_menu_item_new_with_label(text.c_str())
                            : gtk_menu_item_new_with_label(text.c_str());
    g_object_set_data(G_OBJECT(item), "command", const_cast<std::function<void()>*>(command));
    g_signal_connect(item, "activate", G_CALLBACK(&Tray::onItem), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
  }

  void buildMenu() {
    menu = gtk_menu_new();
    g_object_ref_sink(menu);
    addItem(kShowCommand, &commands.showWindow, false);
    keepOnTop = addItem(kKeepOnTopCommand, &commands.toggleKeepOnTop, true);
    startAtSignIn = addItem(kStartAtSignInCommand, &commands.toggleStartAtSignIn, true);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    addItem(kQuitCommand, &commands.quit, false);
    gtk_widget_show_all(menu);
  }

  // The ticks as they are: the menu is exported over D-Bus, with no hook
  // before it opens, so they are set after every command and every minute.
  void tick() {
    if (!commands.menuState || menu == nullptr) return;
    const TrayMenuState state = commands.menuState();
    updating = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(keepOnTop), state.keepOnTop);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(startAtSignIn), state.startAtSignIn);
    updating = false;
  }

  void draw() {
    if (indicator == nullptr) return;
    if (view && !view->cities.empty()) {
      const TrayCity& city = view->cities[std::min(view->iconCity, view->cities.size() - 1)];
      const std::string label = trayLabel(city, nowMs());
      // The guide keeps the label's width from changing with the digits.
      const std::string guide = city.name + " 00:00";
      library->setLabel(indicator, label.c_str(), guide.c_str());
      library->setTitle(indicator, trayTooltip(view->cities, nowMs()).c_str());
    } else {
      library->setLabel(indicator, "", "");
      library->setTitle(indicator, "Zentavo");
    }
    tick();
  }

  void armMinuteTimer() {
    if (minuteTimer != 0) return;
    minuteTimer = g_timeout_add(static_cast<guint>(msUntilNextMinute(nowMs()) + kTimerSlackMs),
                                &Tray::onMinute, this);
  }

  void releaseGrab() {
    if (display == nullptr || grabbedKey == 0) return;
    ::Window root = DefaultRootWindow(display);
    for (unsigned lock : {0u, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}}) {
      XUngrabKey(display, grabbedKey, grabbedModifiers | lock, root);
    }
    XSync(display, False);
    grabbedKey = 0;
  }
};

namespace {

// A BadAccess while grabbing: another client holds the keys.
bool grabRefused = false;
int noteGrabError(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) grabRefused = true;
  return 0;
}

std::string keysymName(const std::string& key) {
  // Letters are named in lower case ("z"); digits and F-keys as written.
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
    return std::string(1, static_cast<char>(key[0] - 'A' + 'a'));
  }
  return key;
}

}  // namespace

base::Result<Tray*> createTray(TrayCommands commands) {
  auto* tray = new Tray();
  tray->commands = std::move(commands);
  tray->library = indicatorLibrary();
  if (tray->library != nullptr) {
    tray->watcher = watcherPresent();
    tray->watch = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                   &Tray::onWatcherAppeared, &Tray::onWatcherVanished, tray,
                                   nullptr);
    tray->buildMenu();
    tray->indicator = tray->library->create("zentavo", kIconName, kCategoryApplicationStatus);
    if (tray->indicator != nullptr) {
      tray->library->setMenu(tray->indicator, GTK_MENU(tray->menu));
      tray->library->setStatus(tray->indicator, kStatusActive);
      tray->draw();
    }
  }
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
    tray->display = GDK_DISPLAY_XDISPLAY(display);
  }
  return tray;
}

bool trayAvailable(const Tray& tray) { return tray.indicator != nullptr && tray.watcher; }

void showInTray(Tray& tray, TrayView view) {
  if (tray.view == view) return;
  tray.view = std::move(view);
  tray.draw();
  tray.armMinuteTimer();
}

void showTrayNotice(Tray&, std::string_view title, std::string_view text) {
  // The desktop's notifications (org.freedesktop.Notifications), sent and
  // not waited for; a desktop without them shows nothing.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  const std::string summary(title);
  const std::string body(text);
  g_dbus_connection_call(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", "Zentavo", 0u, kIconName, summary.c_str(), body.c_str(),
                    nullptr, nullptr, -1),
      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

HotkeyState setTrayHotkey(Tray& tray, std::optional<Hotkey> hotkey) {
  tray.releaseGrab();
  if (!hotkey) return HotkeyState::off;
  if (tray.display == nullptr) return HotkeyState::unavailable;
  const KeySym symbol = XStringToKeysym(keysymName(hotkey->key).c_str());
  const KeyCode code = symbol != NoSymbol ? XKeysymToKeycode(tray.display, symbol) : 0;
  if (code == 0) return HotkeyState::unavailable;
  unsigned modifiers = 0;
  if (hotkey->ctrl) modifiers |= ControlMask;
  if (hotkey->alt) modifiers |= Mod1Mask;
  if (hotkey->shift) modifiers |= ShiftMask;
  if (hotkey->win) modifiers |= Mod4Mask;

  ::Window root = DefaultRootWindow(tray.display);
  XSync(tray.display, False);
  grabRefused = false;
  XErrorHandler before = XSetErrorHandler(&noteGrabError);
  for (unsigned lock : {0u, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}}) {
    XGrabKey(tray.display, code, modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(tray.display, False);
  XSetErrorHandler(before);
  tray.grabbedKey = code;
  tray.grabbedModifiers = modifiers;
  if (grabRefused) {
    tray.releaseGrab();  // the variants that were granted
    return HotkeyState::taken;
  }
  if (!tray.filtering) {
    gdk_window_add_filter(nullptr, &Tray::onXEvent, &tray);
    tray.filtering = true;
  }
  return HotkeyState::on;
}

void destroyTray(Tray* tray) {
  if (tray == nullptr) return;
  tray->releaseGrab();
  if (tray->filtering) gdk_window_remove_filter(nullptr, &Tray::onXEvent, tray);
  if (tray->minuteTimer != 0) g_source_remove(tray->minuteTimer);
  if (tray->watch != 0) g_bus_unwatch_name(tray->watch);
  if (tray->indicator != nullptr) g_object_unref(tray->indicator);
  if (tray->menu != nullptr) {
    gtk_widget_destroy(tray->menu);
    g_object_unref(tray->menu);
  }
  delete tray;
}

}  // namespace zentavo::window
