#include "app/tray_settings.h"

namespace zentavo::app {
namespace {

std::optional<bool> flag(const json::Value::Object& record, std::string_view key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->second.isBool()) return std::nullopt;
  return it->second.asBool();
}

}  // namespace

TraySettings traySettingsFrom(const json::Value& record) {
  TraySettings settings;
  if (!record.isObject()) return settings;
  const json::Value::Object& fields = record.asObject();
  settings.closeToTray = flag(fields, "closeToTray").value_or(false);
  settings.noticeShown = flag(fields, "noticeShown").value_or(false);
  if (const auto it = fields.find("hotkey"); it != fields.end() && it->second.isString()) {
    const std::string& keys = it->second.asString();
    if (keys.empty()) {
      settings.hotkey.reset();
    } else if (auto hotkey = window::parseHotkey(keys)) {
      settings.hotkey = std::move(*hotkey);
    }
  }
  return settings;
}

json::Value traySettingsJson(const TraySettings& settings) {
  return json::Value::Object{
      {"closeToTray", settings.closeToTray},
      {"hotkey", settings.hotkey ? window::hotkeyText(*settings.hotkey) : std::string()},
      {"noticeShown", settings.noticeShown},
  };
}

TraySettings storedTraySettings(const services::SettingsStore& store) {
  const std::optional<json::Value> record = store.member(kTraySettingsKey);
  return record ? traySettingsFrom(*record) : TraySettings{};
}

base::Status storeTraySettings(services::SettingsStore& store, const TraySettings& settings) {
  return store.setMember(kTraySettingsKey, traySettingsJson(settings));
}

TraySettings afterStartAtSignIn(TraySettings settings, bool startsAtSignIn) {
  if (startsAtSignIn) settings.closeToTray = true;
  return settings;
}

}  // namespace zentavo::app
