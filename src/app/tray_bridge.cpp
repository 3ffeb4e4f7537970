#include "app/tray_bridge.h"

#include <cmath>

#include "json/decode.h"
#include "json/value.h"

namespace zentavo::app {
namespace {

using Object = json::Value::Object;

constexpr double kMaxOffsetMinutes = 24 * 60;
constexpr std::size_t kMaxCities = 64;
// Any instant of the next few centuries, held exactly by a double.
constexpr double kMaxInstant = 1e16;

std::optional<double> wholeNumber(const Object& object, std::string_view key, double limit) {
  const auto it = object.find(key);
  if (it == object.end() || !it->second.isNumber()) return std::nullopt;
  const double value = it->second.asNumber();
  if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) > limit) {
    return std::nullopt;
  }
  return value;
}

std::optional<window::TrayCity> cityFrom(const json::Value& value) {
  if (!value.isObject()) return std::nullopt;
  const Object& fields = value.asObject();
  const auto name = fields.find("name");
  if (name == fields.end() || !name->second.isString() || name->second.asString().empty()) {
    return std::nullopt;
  }
  const auto offset = wholeNumber(fields, "offset", kMaxOffsetMinutes);
  if (!offset) return std::nullopt;
  window::TrayCity city{name->second.asString(), static_cast<int>(*offset), std::nullopt};
  if (const auto change = fields.find("change"); change != fields.end()) {
    if (!change->second.isObject()) return std::nullopt;
    const auto at = wholeNumber(change->second.asObject(), "at", kMaxInstant);
    const auto to = wholeNumber(change->second.asObject(), "offset", kMaxOffsetMinutes);
    if (!at || !to) return std::nullopt;
    city.change = window::OffsetChange{static_cast<window::UnixMs>(*at), static_cast<int>(*to)};
  }
  return city;
}

std::optional<TrayView> viewFrom(const json::Value& tray) {
  if (!tray.isObject()) return std::nullopt;
  const Object& fields = tray.asObject();
  const auto cities = fields.find("cities");
  if (cities == fields.end() || !cities->second.isArray() ||
      cities->second.asArray().size() > kMaxCities) {
    return std::nullopt;
  }
  TrayView view;
  for (const json::Value& value : cities->second.asArray()) {
    std::optional<window::TrayCity> city = cityFrom(value);
    if (!city) return std::nullopt;
    view.cities.push_back(std::move(*city));
  }
  if (fields.contains("city")) {
    const auto index = wholeNumber(fields, "city", kMaxCities);
    if (!index) return std::nullopt;
    if (*index >= 0 && *index < static_cast<double>(view.cities.size())) {
      view.iconCity = static_cast<std::size_t>(*index);
    }
  }
  return view;
}

std::optional<json::Value> decodedObject(std::string_view message) {
  base::Result<json::Value> value = json::decode(message);
  if (!value || !value->isObject()) return std::nullopt;
  return std::move(*value);
}

// Only `subject` and the members in `allowed` beside it.
bool onlyMembers(const Object& members, std::initializer_list<std::string_view> allowed) {
  for (const auto& [key, member] : members) {
    if (key == "setting") continue;
    bool known = false;
    for (std::string_view name : allowed) known = known || key == name;
    if (!known) return false;
  }
  return true;
}

const char* boolText(bool on) { return on ? "true" : "false"; }

const char* stateText(HotkeyState state) {
  switch (state) {
    case HotkeyState::on:
      return "on";
    case HotkeyState::off:
      return "off";
    case HotkeyState::taken:
      return "taken";
    case HotkeyState::unavailable:
      return "unavailable";
  }
  return "off";
}

std::optional<std::string> answerCloseToTray(const Object& members,
                                             const TrayBridgeActions& actions) {
  if (!onlyMembers(members, {"on"})) return std::nullopt;
  std::optional<bool> on;
  if (const auto it = members.find("on"); it != members.end()) {
    if (!it->second.isBool()) return std::nullopt;
    on = it->second.asBool();
  }
  const bool available = actions.trayAvailable();
  if (on && available) actions.setCloseToTray(*on);
  return std::string(R"({"setting":"closeToTray","on":)") +
         boolText(available && actions.closeToTray()) + R"(,"available":)" +
         boolText(available) + "}";
}

std::optional<std::string> answerHotkey(const Object& members, const TrayBridgeActions& actions) {
  if (!onlyMembers(members, {"keys"})) return std::nullopt;
  bool invalid = false;
  if (const auto it = members.find("keys"); it != members.end()) {
    if (!it->second.isString()) return std::nullopt;
    const std::string& keys = it->second.asString();
    if (keys.empty()) {
      actions.setHotkey(std::nullopt);
    } else if (const std::optional<window::Hotkey> hotkey = window::parseHotkey(keys)) {
      actions.setHotkey(*hotkey);
    } else {
      invalid = true;
    }
  }
  const std::optional<window::Hotkey> chosen = actions.hotkey();
  return std::string(R"({"setting":"hotkey","keys":")") +
         (chosen ? window::hotkeyText(*chosen) : std::string()) + R"(","state":")" +
         (invalid ? "invalid" : stateText(actions.hotkeyState())) + "\"}";
}

}  // namespace

std::optional<TrayView> trayViewFrom(std::string_view message) {
  const std::optional<json::Value> value = decodedObject(message);
  if (!value || value->asObject().size() != 1) return std::nullopt;
  const auto tray = value->asObject().find("tray");
  if (tray == value->asObject().end()) return std::nullopt;
  return viewFrom(tray->second);
}

std::optional<std::string> answerTrayMessage(std::string_view message,
                                             const TrayBridgeActions& actions) {
  const std::optional<json::Value> value = decodedObject(message);
  if (!value) return std::nullopt;
  const Object& members = value->asObject();
  if (const auto tray = members.find("tray"); tray != members.end()) {
    if (members.size() != 1) return std::nullopt;
    std::optional<TrayView> view = viewFrom(tray->second);
    if (!view) return std::nullopt;
    if (!actions.trayAvailable()) return std::string(R"({"tray":"none"})");
    actions.show(std::move(*view));
    return std::string(R"({"tray":"shown"})");
  }
  const auto setting = members.find("setting");
  if (setting == members.end() || !setting->second.isString()) return std::nullopt;
  if (setting->second.asString() == "closeToTray") return answerCloseToTray(members, actions);
  if (setting->second.asString() == "hotkey") return answerHotkey(members, actions);
  return std::nullopt;
}

}  // namespace zentavo::app
