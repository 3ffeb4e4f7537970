// The messages by which the page asks the host for what only the host can
// do, over the web view's message bridge (window.chrome.webview.postMessage
// with a string of JSON text; the answer comes back as a string message):
//
//   page                                         host's answer
//   {"window":"mini"}                            {"window":"mini","on":false}
//   {"window":"mini","on":true}                  {"window":"mini","on":true}
//   {"setting":"startAtSignIn"}                  {"setting":"startAtSignIn","on":false}
//   {"setting":"startAtSignIn","on":true}        {"setting":"startAtSignIn","on":true}
//
// "window":"mini" asks for, or turns on or off, the mini window: the small
// clock that stays above every other window (window_modes.h).
// "setting":"startAtSignIn" asks for, or turns on or off, Zentavo's start
// when the user signs in (autostart.h). Without "on" a message only asks.
// Every answer tells the state as it is after the message; where the state
// could not be read or changed, the answer adds "error" with a fixed text,
// "cannot read the start at sign-in" or "cannot change the start at
// sign-in", and "on" tells the state as it stayed.
//
// A message of any other form (another member, "on" that is no boolean,
// text that is no JSON object) is not the host's: it gets no answer here,
// and the shell echoes it unchanged.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zentavo::app {

// What the messages act on.
struct PageBridgeActions {
  std::function<bool()> miniOn;
  std::function<void(bool on)> setMini;
  std::function<base::Result<bool>()> startsAtSignIn;
  std::function<base::Status(bool on)> setStartAtSignIn;
};

// The answer to `message`, after acting on it; nothing for a message that is
// not one of the host's.
std::optional<std::string> answerPageMessage(std::string_view message,
                                             const PageBridgeActions& actions);

}  // namespace zentavo::app
