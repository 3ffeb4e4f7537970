// The host's entry point: finds the application folder, claims it (a later
// start of the same folder only brings the first copy's window to the
// front), starts the loopback server and the window in a fixed order, runs
// the window's event loop, and tears both down in reverse order once the
// user has closed the window, waiting (at most 2 s) for the settings saves
// still in progress. The window comes back where the user left it
// (window_record.h), as the normal window or the mini one
// (window_modes.h): the places are read before the window is made and
// written last, after the page's saves. In between, the page's own
// messages turn the mini window on and off and the start at sign-in
// (page_bridge.h), and tell the notification-area clock what to show
// (tray_bridge.h); with close to the tray on, a close only hides the
// window, and the tray's Quit ends the program.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_dir.h"
#include "app/autostart.h"
#include "app/console.h"
#include "app/instance.h"
#include "app/page_bridge.h"
#include "app/tray_bridge.h"
#include "app/tray_settings.h"
#include "app/window_modes.h"
#include "base/scope_exit.h"
#include "os/detached_thread.h"
#include "os/executable_path.h"
#include "os/log.h"
#include "http/listener.h"
#include "http/router.h"
#include "app/product_routes.h"
#include "app/window_record.h"
#include "services/open_url.h"
#include "services/settings.h"
#include "window/shell.h"
#include "window/tray.h"
#include "window/window_icon.h"

namespace {

constexpr std::chrono::milliseconds kSaveDrainLimit{2000};

// A start-up failure: one log line, then exit status 1 at once. Nothing is
// torn down: the process's end releases what exists, and the server task,
// if it runs, must not get to log its stop after the fatal line.
[[noreturn]] void fatal(std::string_view what, std::string_view detail) {
  std::string message(what);
  message += detail;
  zentavo::os::logLine(message);
  std::_Exit(1);
}

// A claim that cannot be made or answered: the user learns why, and the
// start goes on only where no other copy can be on the folder.
void startWithoutClaim(const std::filesystem::path& settings, const zentavo::base::Error& why) {
  using namespace zentavo;
  const base::Status alone = app::holdFolderAlone(settings);
  std::string text = "cannot make sure that only one Zentavo runs for this folder (" +
                     why.message + ")";
  text += alone ? "; starting anyway, since no other copy runs on it"
                : "; not starting (" + alone.error().message + ")";
  os::logLine(text);
  app::tellUser(text);
  if (!alone) std::_Exit(1);
}

// This copy's start at sign-in: its entry, named after its folder, or why
// there is none.
struct SignIn {
  zentavo::base::Result<zentavo::app::SignInEntry> entry;

  zentavo::base::Result<bool> on() const {
    if (!entry) return std::unexpected(entry.error());
    return zentavo::app::startsAtSignIn(*entry);
  }
  zentavo::base::Status set(bool on) const {
    if (!entry) return std::unexpected(entry.error());
    return zentavo::app::setStartAtSignIn(on, *entry);
  }
};

SignIn signInOf(const std::filesystem::path& settings) {
  const auto executable = zentavo::os::executablePath();
  if (!executable) return {std::unexpected(executable.error())};
  return {zentavo::app::signInEntryFor(settings, *executable)};
}

// The notification-area clock and what the host keeps of it while it runs.
struct TrayHost {
  zentavo::window::Tray* tray = nullptr;
  zentavo::app::TraySettings settings;
  bool settingsChanged = false;  // to be written again after the page's last save
  zentavo::window::HotkeyState hotkeyState = zentavo::window::HotkeyState::off;
  bool keepOnTop = false;

  bool available() const { return tray != nullptr && zentavo::window::trayAvailable(*tray); }
};

// Turns the start at sign-in on or off; turning it on turns close to the
// tray on too.
zentavo::base::Status changeStartAtSignIn(bool on, const SignIn& signIn, TrayHost& host,
                                          zentavo::services::SettingsStore& settings) {
  using namespace zentavo;
  base::Status changed = signIn.set(on);
  if (changed && host.available()) {
    const app::TraySettings after = app::afterStartAtSignIn(host.settings, on);
    if (after != host.settings) {
      host.settings = after;
      host.settingsChanged = true;
      (void)app::storeTraySettings(settings, host.settings);
    }
  }
  return changed;
}

// What the page's messages act on: the window's modes, shown through the
// shell, and the system's start at sign-in.
zentavo::app::PageBridgeActions bridgeActions(zentavo::window::Window& window,
                                              zentavo::app::WindowModes& modes,
                                              const SignIn& signIn, TrayHost& host,
                                              zentavo::services::SettingsStore& settings) {
  using namespace zentavo;
  namespace shell = zentavo::window;
  return {
      .miniOn = [&modes] { return modes.miniOn(); },
      .setMini =
          [&window, &modes, &host](bool on) {
            const shell::Placement shown = shell::placement(window);
            const auto to = on ? modes.turnMiniOn(shown) : modes.turnMiniOff(shown);
            if (!to) return;
            shell::setPlacement(window, *to);
            shell::setTopmost(window, on || host.keepOnTop);
          },
      .startsAtSignIn = [&signIn] { return signIn.on(); },
      .setStartAtSignIn = [&signIn, &host, &settings](bool on) -> base::Status {
        return changeStartAtSignIn(on, signIn, host, settings);
      },
  };
}

// What the tray's messages act on: the tray itself and its settings, each
// change kept in settings.json at once.
zentavo::app::TrayBridgeActions trayActions(TrayHost& host,
                                            zentavo::services::SettingsStore& settings) {
  using namespace zentavo;
  const auto keep = [&host, &settings] {
    host.settingsChanged = true;
    (void)app::storeTraySettings(settings, host.settings);
  };
  return {
      .trayAvailable = [&host] { return host.available(); },
      .show = [&host](window::TrayView view) { window::showInTray(*host.tray, std::move(view)); },
      .closeToTray = [&host] { return host.settings.closeToTray; },
      .setCloseToTray =
          [&host, keep](bool on) {
            host.settings.closeToTray = on;
            keep();
          },
      .hotkey = [&host] { return host.settings.hotkey; },
      .hotkeyState = [&host] { return host.hotkeyState; },
      .setHotkey =
          [&host, keep](std::optional<window::Hotkey> hotkey) {
            host.settings.hotkey = hotkey;
            host.hotkeyState = host.tray != nullptr ? window::setTrayHotkey(*host.tray, hotkey)
                                                    : window::HotkeyState::unavailable;
            keep();
          },
  };
}

// What the tray's clicks, menu and shortcut do to the window.
zentavo::window::TrayCommands trayCommands(zentavo::window::Window& window,
                                           zentavo::app::WindowModes& modes, const SignIn& signIn,
                                           TrayHost& host,
                                           zentavo::services::SettingsStore& settings) {
  using namespace zentavo;
  namespace shell = zentavo::window;
  return {
      .toggleWindow = [&window] { shell::toggleShown(window); },
      .showWindow = [&window] { shell::present(window); },
      .toggleKeepOnTop =
          [&window, &modes, &host] {
            host.keepOnTop = !host.keepOnTop;
            shell::setTopmost(window, host.keepOnTop || modes.miniOn());
          },
      .toggleStartAtSignIn =
          [&signIn, &host, &settings] {
            const base::Result<bool> on = signIn.on();
            if (on) (void)changeStartAtSignIn(!*on, signIn, host, settings);
          },
      .quit = [&window] { shell::quit(window); },
      .menuState =
          [&signIn, &host] {
            const base::Result<bool> on = signIn.on();
            return shell::TrayMenuState{host.keepOnTop, on && *on};
          },
  };
}

// Asked at each close once the page has finished: with close to the tray
// on, the window only hides, and the first time a notice says where it
// went.
bool keepRunningOnClose(TrayHost& host, zentavo::services::SettingsStore& settings) {
  using namespace zentavo;
  if (!host.available() || !host.settings.closeToTray) return false;
  if (!host.settings.noticeShown) {
    window::showTrayNotice(*host.tray, window::kHiddenNoticeTitle, window::kHiddenNoticeText);
    host.settings.noticeShown = true;
    host.settingsChanged = true;
    (void)app::storeTraySettings(settings, host.settings);
  }
  return true;
}

}  // namespace

int main() {
  using namespace zentavo;
  namespace shell = zentavo::window;

  app::hideConsole();

  base::Result<std::filesystem::path> baseDir = app::resolveBaseDir();
  if (!baseDir) fatal("unable to resolve app directory: ", baseDir.error().message);
  const app::AppPaths paths = app::appPaths(*baseDir);

  std::optional<app::InstanceClaim> claim;
  if (auto claimed = app::claimInstance(paths.settings)) {
    if (!*claimed) return 0;  // the folder's first copy comes to the front instead
    claim = std::move(*claimed);
  } else {
    startWithoutClaim(paths.settings, claimed.error());
  }

  if (!app::entryExists(paths.web)) fatal("missing web folder: ", app::utf8(paths.web));
  if (!app::entryExists(paths.assets)) fatal("missing assets folder: ", app::utf8(paths.assets));

  auto settings = std::make_shared<services::SettingsStore>(paths.settings);
  auto routes = std::make_shared<const http::RouteTable>(
      app::buildRouteTable(paths.web, paths.assets, app::productServices(settings)));
  // Set as the window closes, written once the listener below has drained:
  // after the page's last save, which would otherwise carry the record it
  // read at its start. A record that cannot be written is no reason to fail
  // an exit; the next start is then a first one.
  std::optional<app::WindowRecord> closedAt;
  const SignIn signIn = signInOf(paths.settings);
  TrayHost trayHost{.settings = app::storedTraySettings(*settings)};
  const base::ScopeExit keepPlacement([&] {
    if (closedAt) (void)app::storeWindowRecord(*settings, *closedAt);
    if (trayHost.settingsChanged) (void)app::storeTraySettings(*settings, trayHost.settings);
  });

  base::Result<http::Listener> listener = http::Listener::open();
  if (!listener) fatal("cannot start local server: ", listener.error().message);
  // After the window has gone: no new connection is taken, and a save the
  // page sent just before it closed still reaches the disk. The bound keeps
  // a stalled client from holding the process open.
  const base::ScopeExit closeListener([&] {
    listener->close();
    listener->drain(kSaveDrainLimit);
  });

  // Deliberately the listener's fatal line: a server task that cannot start
  // leaves the page as unreachable as a listener that cannot open, and the
  // user learns the same from it.
  if (base::Status started = http::startServer(*listener, routes); !started) {
    fatal("cannot start local server: ", started.error().message);
  }
  const std::string url = http::entryURL(listener->localAddress());

  app::WindowModes modes(app::storedWindowRecord(*settings));
  const std::optional<shell::Placement> restored = modes.startPlacement();
  base::Result<shell::Window*> created =
      shell::create(true, nullptr, {restored, app::storedTheme(*settings)});
  if (!created) fatal("cannot create window: ", created.error().message);
  shell::Window* window = *created;
  const base::ScopeExit destroyWindow([&] { shell::destroy(window); });
  if (claim) {
    claim->answer([window] { shell::dispatch(*window, [window] { shell::present(*window); }); });
  }
  // Before the window goes: no later start may reach it afterwards.
  const base::ScopeExit stopAnswering([&] {
    if (claim) claim->stopAnswering();
  });

  shell::setTitle(*window, "Zentavo");
  if (!restored) {
    shell::setSize(*window, shell::kFirstSize.width, shell::kFirstSize.height, shell::SizeHint::none);
  }
  if (modes.miniOn()) shell::setTopmost(*window, true);
  // A tray that cannot be made costs only the tray: the window closes then.
  if (auto tray = shell::createTray(trayCommands(*window, modes, signIn, trayHost, *settings))) {
    trayHost.tray = *tray;
    trayHost.hotkeyState = shell::setTrayHotkey(**tray, trayHost.settings.hotkey);
  }
  const base::ScopeExit destroyTray([&] {
    shell::destroyTray(trayHost.tray);
    trayHost.tray = nullptr;
  });
  shell::setKeepOnClose(*window, [&] { return keepRunningOnClose(trayHost, *settings); });
  shell::setMessageHandler(
      *window, [actions = bridgeActions(*window, modes, signIn, trayHost, *settings),
                tray = trayActions(trayHost, *settings)](std::string_view message) {
        if (auto answer = app::answerPageMessage(message, actions)) return answer;
        return app::answerTrayMessage(message, tray);
      });
  // A place page the user opens from the window goes to the default
  // browser, as the page's own requests do; nothing else leaves the window.
  shell::setLinkOpener(*window, [](std::string_view link) {
    if (std::optional<std::string> place = services::openablePlaceURL(link)) {
      (void)os::startDetachedThread([place = std::move(*place)] {
        (void)services::openURLInBrowser(place);
      });
    }
  });
  shell::navigate(*window, url);
  shell::dispatch(*window, [window] { shell::applyWindowIcon(*window); });
  shell::run(*window);
  closedAt = modes.closedAt(shell::placement(*window));
  return 0;
}
