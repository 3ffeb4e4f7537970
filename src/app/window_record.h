// The window's placement as the host keeps it in settings.json, under a key
// of its own that the page does not own (the page keeps unknown keys as
// they are):
//
//   "windowPlacement": {"x": 200, "y": 150, "width": 1000, "height": 700,
//                       "maximized": false}
//
// in logical pixels: the top-left corner of the window's frame and its
// client area. x and y are left out while the system still chooses the
// position.
//
// Once the window has been the small clock that stays on top (the mini
// window, window_modes.h), the record also holds the mini window's own
// place and whether the window was the mini one at close:
//
//   "windowPlacement": {..., "mini": {"on": true, "x": 1580, "y": 40,
//                                     "width": 320, "height": 440}}
//
// A record without "mini" is that of a window never made the mini one; a
// damaged "mini" costs only the mini window's place.
#pragma once

#include <optional>
#include <string_view>

#include "base/error.h"
#include "json/value.h"
#include "services/settings.h"
#include "window/page_background.h"
#include "window/placement.h"

namespace zentavo::app {

inline constexpr std::string_view kWindowPlacementKey = "windowPlacement";

// The placement of a first start: the first window's size at the system's
// default position.
inline constexpr window::Placement kFirstPlacement{std::nullopt, window::kFirstSize, false};

// The record's placement; nothing when it is not a whole and sound record
// (whole numbers of pixels, a size of at least one pixel each way), so that
// a damaged one gives a first start instead.
std::optional<window::Placement> placementFromRecord(const json::Value& record);

json::Value placementRecord(const window::Placement& placement);

// Both of the window's places, and which one it showed at close.
struct WindowRecord {
  std::optional<window::Placement> normal;  // none: a first start
  std::optional<window::Placement> mini;    // none: never a mini window yet
  bool miniOn = false;
  friend bool operator==(const WindowRecord&, const WindowRecord&) = default;
};

// The whole record; a member that is not sound reads as missing, and the
// mini window is on only with a sound place of its own.
WindowRecord windowRecordFrom(const json::Value& record);

// The record as it is written; a record without a normal placement (which
// every close has) writes that of a first start.
json::Value windowRecordJson(const WindowRecord& record);

// The theme that the stored "theme" member fixes, if it is a string that
// names one.
std::optional<window::Theme> themeFromSetting(const json::Value& theme);

// The theme as `settings` holds it; nothing where the file, the member or
// its value is missing or unsound.
std::optional<window::Theme> storedTheme(const services::SettingsStore& settings);

// The record as `settings` holds it; that of a first start (no places, the
// mini window off) where the file or the member is missing or unsound.
WindowRecord storedWindowRecord(const services::SettingsStore& settings);

// Sets the record's member, leaving the rest of the document as it is;
// refused when the stored document cannot be read.
base::Status storeWindowRecord(services::SettingsStore& settings, const WindowRecord& record);

}  // namespace zentavo::app
