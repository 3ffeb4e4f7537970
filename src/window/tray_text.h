// What the notification-area clock shows, worked out apart from any
// platform so that both builds test it: each city's time from its UTC
// offset (which the page supplies, with the offset's next change, so that
// the host keeps the time right without the page), the icon's text, the
// tooltip's line, the minute's end that the next redraw waits for, and
// the global shortcut's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentavo::window {

// Milliseconds since 1970-01-01T00:00Z.
using UnixMs = std::int64_t;

// A change of a city's offset from UTC, at a daylight-saving transition.
struct OffsetChange {
  UnixMs at = 0;
  int offsetMinutes = 0;
  friend bool operator==(const OffsetChange&, const OffsetChange&) = default;
};

struct TrayCity {
  std::string name;  // UTF-8
  int offsetMinutes = 0;
  std::optional<OffsetChange> change;
  friend bool operator==(const TrayCity&, const TrayCity&) = default;
};

// The city's offset at `now`: the changed one from the change's instant on.
int offsetAt(const TrayCity& city, UnixMs now);

// The city's wall-clock time at `now` as "HH:MM", 24-hour, with leading
// zeros.
std::string clockText(const TrayCity& city, UnixMs now);

// "Tokyo 21:05": the label of a tray that shows text beside its icon.
std::string trayLabel(const TrayCity& city, UnixMs now);

// The icon's two lines, "21" over "05", from "HH:MM".
struct IconLines {
  std::string hours;
  std::string minutes;
};
IconLines iconLines(std::string_view clock);

// The most UTF-16 code units a Windows notification-area tooltip holds.
inline constexpr std::size_t kTooltipUnits = 127;

// UTF-16 code units of the UTF-8 `text` (two for a code point beyond the
// basic plane).
std::size_t utf16Units(std::string_view text);

// "Tokyo 21:05 · London 12:05 · New York 07:05 +2": as many cities, in
// order, as fit in `limit` UTF-16 units, and then, when some are left out,
// "+" and how many. When not even the first fits, its name is cut at a
// code point and ends in "…". Empty for no cities.
std::string trayTooltip(const std::vector<TrayCity>& cities, UnixMs now,
                        std::size_t limit = kTooltipUnits);

// The minute `now` falls in, counted from the epoch: every offset is whole
// minutes, so every city's minute turns at the same instant.
std::int64_t minuteOf(UnixMs now);

// Milliseconds from `now` until the next minute begins (1 to 60000).
int msUntilNextMinute(UnixMs now);

// What the tray shows: the cities in the page's order, and the one whose
// time the icon shows.
struct TrayView {
  std::vector<TrayCity> cities;
  std::size_t iconCity = 0;
  friend bool operator==(const TrayView&, const TrayView&) = default;
};

// Whether the taskbar is light, from the DWORD value "SystemUsesLightTheme"
// under HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize,
// or nullopt when it cannot be read: Windows before the light taskbar has
// a dark one.
constexpr bool taskbarIsLight(std::optional<std::uint32_t> systemUsesLightTheme) {
  return systemUsesLightTheme.has_value() && *systemUsesLightTheme != 0;
}

// A global shortcut: one key with at least one of Ctrl, Alt and Win.
struct Hotkey {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool win = false;
  // "A".."Z", "0".."9" or "F1".."F24", upper case.
  std::string key;
  friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

inline constexpr std::string_view kDefaultHotkey = "Ctrl+Alt+Z";

// What became of the shortcut chosen: registered, none chosen, held by
// another program, or impossible on this desktop (Wayland).
enum class HotkeyState { on, off, taken, unavailable };

// Reads "Ctrl+Alt+Z" (names of either case, "Control" and "Super" too,
// spaces around the names allowed, modifiers in any order); nothing for
// text that is no such shortcut.
std::optional<Hotkey> parseHotkey(std::string_view text);

// The shortcut as the settings show it: "Ctrl+Alt+Shift+Win+Z", in that
// order.
std::string hotkeyText(const Hotkey& hotkey);

}  // namespace zentavo::window
