#include <windows.h>

#include <string>

#include "app/autostart.h"

namespace zentavo::app {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The installer's name for the same value (installer/zentavo.nsi).
constexpr wchar_t kValueName[] = L"Zentavo";

base::Error registryError(LSTATUS status, std::string_view what) {
  return base::Error::system(std::error_code(static_cast<int>(status), std::system_category()),
                             what);
}

}  // namespace

base::Result<bool> startsAtSignIn() {
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName,
                   RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS)
    return std::unexpected(registryError(status, "cannot read the Run value"));
  return true;
}

base::Status setStartAtSignIn(bool on, const std::filesystem::path& executable) {
  if (!on) {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName);
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return {};
    return std::unexpected(registryError(status, "cannot remove the Run value"));
  }
  // Quoted, so that a path with spaces is not read as a program and its
  // arguments.
  const std::wstring command = L"\"" + executable.wstring() + L"\"";
  const LSTATUS status =
      RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName, REG_SZ, command.c_str(),
                      static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS)
    return std::unexpected(registryError(status, "cannot write the Run value"));
  return {};
}

}  // namespace zentavo::app
