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

// The placement of a first start: the window's fixed size at the system's
// default position.
inline constexpr window::Placement kFirstPlacement{std::nullopt, {1400, 900}, false};

// The record's placement; nothing when it is not a whole and sound record
// (whole numbers of pixels, a size of at least one pixel each way), so that
// a damaged one gives a first start instead.
std::optional<window::Placement> placementFromRecord(const json::Value& record);

json::Value placementRecord(const window::Placement& placement);

// The theme that the stored "theme" member fixes, if it is a string that
// names one.
std::optional<window::Theme> themeFromSetting(const json::Value& theme);

// The placement and the theme as `settings` holds them; nothing where the
// file, the member or its value is missing or unsound.
std::optional<window::Placement> storedPlacement(const services::SettingsStore& settings);
std::optional<window::Theme> storedTheme(const services::SettingsStore& settings);

// Sets the placement's member, leaving the rest of the document as it is;
// refused when the stored document cannot be read.
base::Status storePlacement(services::SettingsStore& settings, const window::Placement& placement);

}  // namespace zentavo::app
