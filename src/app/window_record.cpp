#include "app/window_record.h"

#include <cmath>
#include <string>

namespace zentavo::app {
namespace {

// Far beyond any desktop, and well inside int: a record is read from a
// file that anything may have written.
constexpr double kLargestCoordinate = 1'000'000;

std::optional<int> wholeNumber(const json::Value::Object& record, std::string_view key,
                               double lowest) {
  const auto it = record.find(key);
  if (it == record.end() || !it->second.isNumber()) return std::nullopt;
  const double value = it->second.asNumber();
  if (!std::isfinite(value) || value != std::trunc(value) || value < lowest ||
      value > kLargestCoordinate) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

}  // namespace

std::optional<window::Placement> placementFromRecord(const json::Value& record) {
  if (!record.isObject()) return std::nullopt;
  const json::Value::Object& fields = record.asObject();
  const auto width = wholeNumber(fields, "width", 1);
  const auto height = wholeNumber(fields, "height", 1);
  if (!width || !height) return std::nullopt;
  window::Placement placement{std::nullopt, {*width, *height}, false};
  const bool hasX = fields.contains("x");
  const bool hasY = fields.contains("y");
  if (hasX || hasY) {
    const auto x = wholeNumber(fields, "x", -kLargestCoordinate);
    const auto y = wholeNumber(fields, "y", -kLargestCoordinate);
    if (!x || !y) return std::nullopt;
    placement.position = window::Point{*x, *y};
  }
  if (const auto it = fields.find("maximized"); it != fields.end()) {
    if (!it->second.isBool()) return std::nullopt;
    placement.maximized = it->second.asBool();
  }
  return placement;
}

json::Value placementRecord(const window::Placement& placement) {
  json::Value::Object record{{"width", placement.size.width},
                             {"height", placement.size.height},
                             {"maximized", placement.maximized}};
  if (placement.position) {
    record.emplace("x", placement.position->x);
    record.emplace("y", placement.position->y);
  }
  return record;
}

WindowRecord windowRecordFrom(const json::Value& record) {
  WindowRecord read{placementFromRecord(record), std::nullopt, false};
  if (!record.isObject()) return read;
  const auto mini = record.asObject().find("mini");
  if (mini == record.asObject().end()) return read;
  read.mini = placementFromRecord(mini->second);
  // The mini window is never maximized; a record that says so is not its own.
  if (read.mini && read.mini->maximized) read.mini.reset();
  if (!read.mini) return read;
  const auto on = mini->second.asObject().find("on");
  read.miniOn = on != mini->second.asObject().end() && on->second.isBool() && on->second.asBool();
  return read;
}

json::Value windowRecordJson(const WindowRecord& record) {
  json::Value written = placementRecord(record.normal.value_or(kFirstPlacement));
  if (record.mini) {
    json::Value::Object mini = placementRecord(*record.mini).asObject();
    mini.erase("maximized");
    mini.emplace("on", record.miniOn);
    written.asObject().emplace("mini", std::move(mini));
  }
  return written;
}

std::optional<window::Theme> themeFromSetting(const json::Value& theme) {
  if (!theme.isString()) return std::nullopt;
  return window::themeNamed(theme.asString());
}

std::optional<window::Theme> storedTheme(const services::SettingsStore& settings) {
  const std::optional<json::Value> theme = settings.member("theme");
  return theme ? themeFromSetting(*theme) : std::nullopt;
}

WindowRecord storedWindowRecord(const services::SettingsStore& settings) {
  const std::optional<json::Value> record = settings.member(kWindowPlacementKey);
  return record ? windowRecordFrom(*record) : WindowRecord{};
}

base::Status storeWindowRecord(services::SettingsStore& settings, const WindowRecord& record) {
  return settings.setMember(kWindowPlacementKey, windowRecordJson(record));
}

}  // namespace zentavo::app
