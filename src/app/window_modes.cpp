#include "app/window_modes.h"

#include <utility>

namespace zentavo::app {

WindowModes::WindowModes(WindowRecord record) : record_(std::move(record)) {}

std::optional<window::Placement> WindowModes::startPlacement() const {
  return record_.miniOn ? record_.mini : record_.normal;
}

std::optional<window::Placement> WindowModes::turnMiniOn(const window::Placement& shown) {
  if (record_.miniOn) return std::nullopt;
  record_.normal = shown;
  if (!record_.mini) record_.mini = window::Placement{shown.position, kMiniSize, false};
  record_.miniOn = true;
  return record_.mini;
}

std::optional<window::Placement> WindowModes::turnMiniOff(const window::Placement& shown) {
  if (!record_.miniOn) return std::nullopt;
  record_.mini = window::Placement{shown.position, shown.size, false};
  record_.miniOn = false;
  return record_.normal.value_or(kFirstPlacement);
}

WindowRecord WindowModes::closedAt(const window::Placement& shown) const {
  WindowRecord record = record_;
  if (record.miniOn) {
    record.mini = window::Placement{shown.position, shown.size, false};
  } else {
    record.normal = shown;
  }
  return record;
}

}  // namespace zentavo::app
