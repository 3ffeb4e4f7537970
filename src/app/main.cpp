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
// (page_bridge.h).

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

// What the page's messages act on: the window's modes, shown through the
// shell, and the system's start at sign-in.
zentavo::app::PageBridgeActions bridgeActions(zentavo::window::Window& window,
                                              zentavo::app::WindowModes& modes,
                                              const std::filesystem::path& settings) {
  using namespace zentavo;
  namespace shell = zentavo::window;
  const auto executable = os::executablePath();
  const base::Result<app::SignInEntry> entry =
      executable ? base::Result<app::SignInEntry>(app::signInEntryFor(settings, *executable))
                 : std::unexpected(executable.error());
  return {
      .miniOn = [&modes] { return modes.miniOn(); },
      .setMini =
          [&window, &modes](bool on) {
            const shell::Placement shown = shell::placement(window);
            const auto to = on ? modes.turnMiniOn(shown) : modes.turnMiniOff(shown);
            if (!to) return;
            shell::setPlacement(window, *to);
            shell::setTopmost(window, on);
          },
      .startsAtSignIn = [entry]() -> base::Result<bool> {
        if (!entry) return std::unexpected(entry.error());
        return app::startsAtSignIn(*entry);
      },
      .setStartAtSignIn = [entry](bool on) -> base::Status {
        if (!entry) return std::unexpected(entry.error());
        return app::setStartAtSignIn(on, *entry);
      },
  };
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
  const base::ScopeExit keepPlacement([&] {
    if (closedAt) (void)app::storeWindowRecord(*settings, *closedAt);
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
  shell::setMessageHandler(*window,
                           [actions = bridgeActions(*window, modes, paths.settings)](std::string_view message) {
                             return app::answerPageMessage(message, actions);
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
