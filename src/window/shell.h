// The window shell: one native top-level window whose client area is a web
// view. The main sequence uses these operations and nothing else of the
// window. CMake picks one implementation: win32/shell_win32.cpp (Win32 and
// WebView2) or gtk/shell_gtk.cpp (GTK 3 and WebKitGTK 4.1).
//
// Every operation runs on the main thread, the thread that called create;
// only dispatch may be called from any thread.
//
// The page meets the same contract on both platforms:
// - window.external.invoke(s) and window.chrome.webview.postMessage(s) post
//   the string s to the host. A message that the handler given to
//   setMessageHandler knows gets that handler's answer; every other one is
//   posted back to the page unchanged, as a message event of
//   window.chrome.webview. Only messages posted by the host's own top-level
//   document, at the origin of the URL given to navigate, reach the
//   handler: WebView2 names the sender's URL and keeps frames' messages to
//   the frames; with WebKitGTK the channel's script runs in the top
//   document of the host's URL alone, and carries a token made at each
//   start that no other document has, and a message without it is dropped.
//   The host's messages (app/page_bridge.h) turn the mini window and the
//   start at sign-in on and off;
// - a clipboard-read permission request is granted, every other request
//   gets the engine's default handling;
// - the caption stays whatever setTitle set, whatever title the page sets;
// - from the first frame, the window and the web view under the page show
//   the page's own background colour for the theme the page will show (the
//   stored theme, else the system's light or dark mode), never white;
// - closing the window hides it at once; then, if the page defines
//   window.zentavoBeforeClose, the shell calls it and waits for the promise
//   it returns (for kPageCloseGraceMs at most) before it destroys the
//   window, which makes run return. A page's last change is saved that
//   way, even one the user made just before the close.
//
// The window's size and place:
// - without a placement, create shows the empty 640x480 window at the
//   system's default position, which the host then sizes with setSize (a
//   first start's is kFirstSize, placement.h);
// - with the placement that placement() read at the last close (its normal
//   place and size, and whether it was maximized), create shows the window
//   at once where the user left it, and setSize is not called;
// - either way the window stays on a screen: moved, and shrunk where it is
//   larger, into the work area of the monitor it overlaps most, or of the
//   primary one when it overlaps none (a monitor unplugged); create does so
//   with a placement, setSize with its size, setPlacement with its own;
// - the mini window, a small clock of the page's, stays above every other
//   window (setTopmost) at a size and place of its own (setPlacement),
//   which it keeps after a restart, until the page turns it off and the
//   normal window comes back where it was.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "window/page_background.h"
#include "window/placement.h"

namespace zentavo::window {

class Window;

// How long a closed window waits for the page's farewell.
inline constexpr int kPageCloseGraceMs = 2000;

enum class SizeHint {
  none,   // resizable, no limits
  min,    // the size is the minimum
  max,    // the size is the maximum
  fixed,  // not resizable
};

// How the window first appears.
struct WindowStart {
  // None: an empty 640x480 window at the system's default position, which
  // setSize sizes later.
  std::optional<Placement> placement;
  std::optional<Theme> theme;  // none: the system's mode
};

// Shows the top-level window at once (empty caption, as `start` places it)
// and returns when its web view has started. Fails, with a message that
// names the cause ("WebView2 runtime not found"), when no usable web view
// could be made; no window remains then.
base::Result<Window*> create(bool devTools, void* parentWindow, const WindowStart& start = {});

// Sets the caption (UTF-8), which the page's own title never changes.
void setTitle(Window& window, std::string_view title);

// Sets the client area in logical pixels, scaled for the window's DPI.
void setSize(Window& window, int width, int height, SizeHint hint);

// Loads `url` in the web view; its origin is the host's page's, whose
// messages reach the handler.
void navigate(Window& window, std::string_view url);

// The host's answer to a web message of its own page: the text to post back
// to it, or nothing for a message the host does not know, which is echoed.
using MessageHandler = std::function<std::optional<std::string>(std::string_view message)>;

// Hands the page's later messages to `handler`, which runs on the main
// thread; only those from the page's own origin reach it.
void setMessageHandler(Window& window, MessageHandler handler);

// The window stays on the host's page: a navigation of the web view to
// any URL but the one given to navigate and others of its origin (a link,
// a link with a target, window.open, a dropped link, a redirect) is
// refused, and no other window opens. A refused link the user followed
// (clicked, or opened in a new window) goes to `opener`, which decides
// whether the default browser shows it; it runs on the main thread.
using LinkOpener = std::function<void(std::string_view url)>;
void setLinkOpener(Window& window, LinkOpener opener);

// Keeps the window above every other window, or lets it go back among them.
void setTopmost(Window& window, bool on);

// Moves and sizes the window to `placement`, restored first if it was
// maximized and maximized after if the placement is; kept on a screen as
// create keeps a remembered placement.
void setPlacement(Window& window, const Placement& placement);

// Queues `task` to run once on the main thread, from its message loop, in
// the order of dispatch.
void dispatch(Window& window, std::function<void()> task);

// Brings the window to the front, as a user's click on it would: shown if
// a close only hid it, restored if it was minimized, raised, active and
// focused.
void present(Window& window);

// Where a close need not end the program (the notification-area clock,
// window/tray.h): once the page has finished after a close by the user,
// `keep` is asked; true leaves the window hidden and run running, until
// present, toggleShown or quit. Without it, or when it answers false, the
// window goes as before.
void setKeepOnClose(Window& window, std::function<bool()> keep);

// Shows the window, restored, raised and active, or hides it when it is
// shown in front already (it was the active window until the user clicked
// the tray's clock or pressed the shortcut).
void toggleShown(Window& window);

// Ends the program as a close by the user does, with the page's farewell,
// whatever setKeepOnClose says, also while the window is hidden.
void quit(Window& window);

// The event loop; returns when the window has been closed.
void run(Window& window);

// Releases the web view, destroys whatever window remains, runs the tasks
// still queued, and frees `window`.
void destroy(Window* window);

// The window's normal place and size and whether it is maximized, as they
// were when the window was last shown: also after the user has closed it,
// until destroy.
Placement placement(const Window& window);

// The HWND on Windows, the GtkWindow* with GTK; null once the top-level
// window has been destroyed.
void* nativeHandle(const Window& window);

}  // namespace zentavo::window
