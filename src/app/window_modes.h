// The window's two modes: the normal window, and the mini window, a small
// clock that stays above every other window. Each keeps a place of its own:
// turning the mini window on keeps the normal window's place aside, turning
// it off gives that place back, maximized or not, and the mini window comes
// back where the user last left it, in this run or the next (the record in
// window_record.h). Pure: main.cpp shows the places through the shell.
#pragma once

#include <optional>

#include "app/window_record.h"
#include "window/placement.h"

namespace zentavo::app {

// The mini window's size until the user gives it one: the page's compact
// list reads whole at this width.
inline constexpr window::Size kMiniSize{320, 440};

class WindowModes {
 public:
  explicit WindowModes(WindowRecord record);

  bool miniOn() const { return record_.miniOn; }

  // Where the window first appears: the place of the mode it closed in;
  // nothing for a first start.
  std::optional<window::Placement> startPlacement() const;

  // Turns the mini window on while the normal window stands at `shown`, and
  // returns the mini window's place: its own, else kMiniSize at the normal
  // window's corner. Nothing when it is on already.
  std::optional<window::Placement> turnMiniOn(const window::Placement& shown);

  // Turns the mini window off while it stands at `shown`, and returns the
  // normal window's place. Nothing when it is off already.
  std::optional<window::Placement> turnMiniOff(const window::Placement& shown);

  // The record to write when the window closes at `shown`.
  WindowRecord closedAt(const window::Placement& shown) const;

 private:
  WindowRecord record_;
};

}  // namespace zentavo::app
