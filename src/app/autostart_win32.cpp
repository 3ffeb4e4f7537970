// The start at sign-in on Windows: the Run values of Zentavo's names,
// "Zentavo (HASH)" for each folder's copy, and "Zentavo" or "Zentavo (…)"
// as the installer and earlier versions wrote them. What runs is the
// program the value's command names, compared as Windows compares paths,
// without regard to case.

#include <windows.h>

#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "app/autostart.h"

namespace zentavo::app {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The installer's name (installer/zentavo.nsi), and the start of every name
// of Zentavo's.
constexpr wchar_t kEarlierName[] = L"Zentavo";
constexpr wchar_t kNamePrefix[] = L"Zentavo (";

base::Error registryError(LSTATUS status, std::string_view what) {
  return base::Error::system(std::error_code(static_cast<int>(status), std::system_category()),
                             what);
}

std::wstring ownName(const SignInEntry& entry) {
  return kNamePrefix + std::wstring(entry.folderHash.begin(), entry.folderHash.end()) + L")";
}

bool isZentavosName(const std::wstring& name) {
  return name == kEarlierName || (name.starts_with(kNamePrefix) && name.ends_with(L")"));
}

// The program a Run command starts: the quoted first word, or else the
// whole command up to the first space.
std::wstring programOf(const std::wstring& command) {
  if (command.starts_with(L'"')) {
    const auto close = command.find(L'"', 1);
    return command.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
  }
  return command.substr(0, command.find(L' '));
}

bool samePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

struct RunValue {
  std::wstring name;
  std::wstring command;
};

// Every Run value of Zentavo's names, with its command.
base::Result<std::vector<RunValue>> zentavosRunValues() {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key);
  if (status == ERROR_FILE_NOT_FOUND) return std::vector<RunValue>{};
  if (status != ERROR_SUCCESS) return std::unexpected(registryError(status, "cannot read the Run key"));
  std::vector<RunValue> values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    DWORD nameLength = static_cast<DWORD>(std::size(name));
    DWORD type = 0;
    status = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) {
      RegCloseKey(key);
      return std::unexpected(registryError(status, "cannot read the Run key"));
    }
    const std::wstring valueName(name, nameLength);
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || !isZentavosName(valueName)) continue;
    // RRF_RT_REG_SZ takes REG_EXPAND_SZ too, expanded as the system
    // expands it at sign-in; the first call tells the expanded size.
    DWORD read = 0;
    if (RegGetValueW(key, nullptr, valueName.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &read) !=
        ERROR_SUCCESS) {
      continue;
    }
    std::wstring command(read / sizeof(wchar_t) + 1, L'\0');
    read = static_cast<DWORD>(command.size() * sizeof(wchar_t));
    if (RegGetValueW(key, nullptr, valueName.c_str(), RRF_RT_REG_SZ, nullptr, command.data(),
                     &read) != ERROR_SUCCESS) {
      continue;
    }
    command.resize(wcsnlen(command.c_str(), command.size()));
    values.push_back({valueName, command});
  }
  RegCloseKey(key);
  return values;
}

base::Status removeValue(const std::wstring& name) {
  const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name.c_str());
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return {};
  return std::unexpected(registryError(status, "cannot remove the Run value"));
}

// Removes the folder's own value whatever it runs, and every other value of
// Zentavo's that runs this executable, except `keep`.
base::Status removeThisCopys(const SignInEntry& entry, const std::wstring& keep) {
  const base::Result<std::vector<RunValue>> values = zentavosRunValues();
  if (!values) return std::unexpected(values.error());
  const std::wstring own = ownName(entry);
  for (const RunValue& value : *values) {
    if (value.name == keep) continue;
    if (value.name == own || samePath(programOf(value.command), entry.executable.wstring())) {
      if (base::Status removed = removeValue(value.name); !removed) return removed;
    }
  }
  return {};
}

}  // namespace

base::Result<bool> startsAtSignIn(const SignInEntry& entry) {
  const base::Result<std::vector<RunValue>> values = zentavosRunValues();
  if (!values) return std::unexpected(values.error());
  for (const RunValue& value : *values) {
    if (samePath(programOf(value.command), entry.executable.wstring())) return true;
  }
  return false;
}

base::Status setStartAtSignIn(bool on, const SignInEntry& entry) {
  const std::wstring own = ownName(entry);
  if (!on) return removeThisCopys(entry, {});
  // Quoted, so that a path with spaces is not read as a program and its
  // arguments.
  const std::wstring command = L"\"" + entry.executable.wstring() + L"\"";
  const LSTATUS status =
      RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, own.c_str(), REG_SZ, command.c_str(),
                      static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS)
    return std::unexpected(registryError(status, "cannot write the Run value"));
  return removeThisCopys(entry, own);
}

}  // namespace zentavo::app
