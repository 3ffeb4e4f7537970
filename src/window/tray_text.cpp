#include "window/tray_text.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace zentavo::window {
namespace {

constexpr std::int64_t kMsPerMinute = 60'000;
constexpr std::int64_t kMinutesPerDay = 24 * 60;
constexpr std::string_view kSeparator = " \xC2\xB7 ";  // " · "
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

// Floor division: instants before 1970 still fall in the right minute.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::string moreText(std::size_t left) { return " +" + std::to_string(left); }

// The longest head of `text`, cut at a code point, of at most `units`.
std::string headWithin(std::string_view text, std::size_t units) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = std::max<std::size_t>(1, base::utf8SequenceLength(text, i));
    const std::size_t cost = length == 4 ? 2 : 1;
    if (used + cost > units) break;
    used += cost;
    i += length;
  }
  return std::string(text.substr(0, i));
}

std::optional<std::string> keyName(std::string_view token) {
  const std::string upper = [&] {
    std::string u(token);
    for (char& c : u) {
      if (base::isAsciiLower(c)) c = static_cast<char>(c - 'a' + 'A');
    }
    return u;
  }();
  if (upper.size() == 1 && (base::isAsciiUpper(upper[0]) || base::isAsciiDigit(upper[0]))) {
    return upper;
  }
  if (upper.size() >= 2 && upper.size() <= 3 && upper[0] == 'F' && upper[1] != '0') {
    int n = 0;
    for (std::size_t i = 1; i < upper.size(); ++i) {
      if (!base::isAsciiDigit(upper[i])) return std::nullopt;
      n = n * 10 + (upper[i] - '0');
    }
    if (n >= 1 && n <= 24) return upper;
  }
  return std::nullopt;
}

}  // namespace

int offsetAt(const TrayCity& city, UnixMs now) {
  return city.change && now >= city.change->at ? city.change->offsetMinutes : city.offsetMinutes;
}

std::string clockText(const TrayCity& city, UnixMs now) {
  const std::int64_t local = minuteOf(now) + offsetAt(city, now);
  const std::int64_t ofDay = local - floorDiv(local, kMinutesPerDay) * kMinutesPerDay;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(ofDay / 60),
                static_cast<int>(ofDay % 60));
  return text;
}

std::string trayLabel(const TrayCity& city, UnixMs now) {
  return city.name + " " + clockText(city, now);
}

IconLines iconLines(std::string_view clock) {
  const std::size_t colon = clock.find(':');
  if (colon == std::string_view::npos) return {std::string(clock), {}};
  return {std::string(clock.substr(0, colon)), std::string(clock.substr(colon + 1))};
}

std::size_t utf16Units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = std::max<std::size_t>(1, base::utf8SequenceLength(text, i));
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

std::string trayTooltip(const std::vector<TrayCity>& cities, UnixMs now, std::size_t limit) {
  if (cities.empty()) return {};
  std::vector<std::string> entries;
  entries.reserve(cities.size());
  for (const TrayCity& city : cities) entries.push_back(trayLabel(city, now));

  // The longest run of whole entries that fits together with its "+N".
  std::string shown;
  std::size_t count = 0;
  for (; count < entries.size(); ++count) {
    std::string next = shown;
    if (count > 0) next += kSeparator;
    next += entries[count];
    const std::size_t left = entries.size() - count - 1;
    const std::size_t needed = utf16Units(next) + (left > 0 ? utf16Units(moreText(left)) : 0);
    if (needed > limit) break;
    shown = std::move(next);
  }
  if (count == entries.size()) return shown;
  if (count > 0) return shown + moreText(entries.size() - count);

  // Not even the first: its head, marked as cut, then the others' count.
  const std::string more = entries.size() > 1 ? moreText(entries.size() - 1) : std::string();
  const std::size_t reserved = utf16Units(kEllipsis) + utf16Units(more);
  if (reserved >= limit) return headWithin(entries[0], limit);
  return headWithin(entries[0], limit - reserved) + std::string(kEllipsis) + more;
}

std::int64_t minuteOf(UnixMs now) { return floorDiv(now, kMsPerMinute); }

int msUntilNextMinute(UnixMs now) {
  return static_cast<int>((minuteOf(now) + 1) * kMsPerMinute - now);
}

std::optional<Hotkey> parseHotkey(std::string_view text) {
  Hotkey hotkey;
  bool keySeen = false;
  while (true) {
    const std::size_t plus = text.find('+');
    const std::string_view token = base::trimSpace(text.substr(0, plus));
    if (token.empty()) return std::nullopt;
    bool* modifier = nullptr;
    if (base::equalsIgnoringAsciiCase(token, "ctrl") ||
        base::equalsIgnoringAsciiCase(token, "control")) {
      modifier = &hotkey.ctrl;
    } else if (base::equalsIgnoringAsciiCase(token, "alt")) {
      modifier = &hotkey.alt;
    } else if (base::equalsIgnoringAsciiCase(token, "shift")) {
      modifier = &hotkey.shift;
    } else if (base::equalsIgnoringAsciiCase(token, "win") ||
               base::equalsIgnoringAsciiCase(token, "super")) {
      modifier = &hotkey.win;
    }
    if (modifier != nullptr) {
      if (*modifier || keySeen) return std::nullopt;
      *modifier = true;
    } else {
      const std::optional<std::string> key = keyName(token);
      if (!key || keySeen) return std::nullopt;
      hotkey.key = *key;
      keySeen = true;
    }
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  // The key comes last, and Shift alone would take a letter from typing.
  if (!keySeen || !(hotkey.ctrl || hotkey.alt || hotkey.win)) return std::nullopt;
  return hotkey;
}

std::string hotkeyText(const Hotkey& hotkey) {
  std::string text;
  if (hotkey.ctrl) text += "Ctrl+";
  if (hotkey.alt) text += "Alt+";
  if (hotkey.shift) text += "Shift+";
  if (hotkey.win) text += "Win+";
  return text + hotkey.key;
}

}  // namespace zentavo::window
