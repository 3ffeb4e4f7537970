#include "window/win32/webview2_runtime.h"

#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "os/win32/known_folder.h"
#include "os/win32/module_path.h"
#include "os/win32/utf16.h"
#include "window/webview2_version.h"

namespace zentavo::window::win32 {
namespace {

// The Evergreen runtime's client id in EdgeUpdate's registry keys.
constexpr wchar_t kClientsKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kDllInVersionFolder[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

std::optional<std::wstring> readRegistryString(HKEY root, const wchar_t* subkey,
                                               const wchar_t* name, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::wstring> result;
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      type == REG_SZ) {
    // One spare character: a stored string need not end in NUL.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      result = std::wstring(buffer.data());
    }
  }
  RegCloseKey(key);
  return result;
}

bool isFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// One installation as EdgeUpdate records it: per machine in the 32-bit
// registry view (WOW6432Node) under Program Files (x86), per user in the
// user's own hive under the local application-data folder.
struct Install {
  HKEY root;
  REGSAM view;
  int folderCsidl;
};

const Install kInstalls[] = {
    {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, CSIDL_PROGRAM_FILESX86},
    {HKEY_CURRENT_USER, 0, CSIDL_LOCAL_APPDATA},
};

// The runtime's DLL for a recorded version: EdgeUpdate's own record of the
// version folder first, else the folder the installer uses.
std::optional<std::wstring> findRuntimeDll(const Install& install, const std::wstring& pv) {
  if (auto folder = readRegistryString(install.root, kClientStateKey, L"EBWebView", install.view)) {
    std::wstring dll = *folder + kDllInVersionFolder;
    if (isFile(dll)) return dll;
  }
  if (auto base = os::win32::knownFolder(install.folderCsidl)) {
    std::wstring dll =
        *base + L"\\Microsoft\\EdgeWebView\\Application\\" + pv + kDllInVersionFolder;
    if (isFile(dll)) return dll;
  }
  return std::nullopt;
}

// The codes let the caller tell the two apart without reading the text.
base::Error notFound() {
  return base::Error{"WebView2 runtime not found",
                     std::make_error_code(std::errc::no_such_file_or_directory)};
}

struct LoaderRoute {
  webview2::CreateEnvironmentWithOptionsFn* create;
  std::wstring version;
};

// Keeps the working directory out of the library search from here on,
// while the executable's folder still comes first and the rest of the
// ordinary path (the system folders, then PATH) follows: a folder that the
// user merely stands in must not supply code. SetDllDirectoryW(L"") does
// this on Windows, but Wine takes an empty name for none and goes on
// searching the working directory; naming the executable's folder, which
// is searched first anyway, works on both.
void keepWorkingDirectoryOutOfLibrarySearch() {
  const auto folder = os::win32::executableFolder();
  SetDllDirectoryW(folder ? folder->c_str() : L"");
}

// A loader on the library search path (beside the executable, first) wins
// when it reports an installed runtime. One that cannot say (old loaders
// lack the query) or says none is passed over: the installed route is
// tried next, and it would most likely find none either.
std::optional<LoaderRoute> findLoader() {
  keepWorkingDirectoryOutOfLibrarySearch();
  HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
  if (loader == nullptr) return std::nullopt;
  auto* create =
      reinterpret_cast<webview2::CreateEnvironmentWithOptionsFn*>(reinterpret_cast<void (*)()>(
          GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  auto* available =
      reinterpret_cast<webview2::GetAvailableBrowserVersionStringFn*>(reinterpret_cast<void (*)()>(
          GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  if (create == nullptr || available == nullptr) return std::nullopt;
  LoaderRoute route{create, {}};
  LPWSTR reported = nullptr;
  const HRESULT hr = available(nullptr, &reported);
  if (reported != nullptr) {
    route.version = reported;
    CoTaskMemFree(reported);
  }
  if (FAILED(hr) || route.version.empty()) return std::nullopt;
  return route;
}

}  // namespace

HRESULT WebView2Runtime::createEnvironment(
    const wchar_t* userDataFolder, webview2::ICoreWebView2EnvironmentOptions* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  if (loaderCreate_ != nullptr) return loaderCreate_(nullptr, userDataFolder, options, handler);
  if (internalCreate_ != nullptr) {
    return internalCreate_(true, webview2::kRuntimeInstalled, userDataFolder, options, handler);
  }
  return E_UNEXPECTED;
}

base::Result<WebView2Runtime> findWebView2Runtime() {
  if (auto loader = findLoader()) {
    WebView2Runtime runtime;
    runtime.loaderCreate_ = loader->create;
    runtime.version_ = std::move(loader->version);
    return runtime;
  }

  std::optional<std::wstring> tooOld;
  for (const Install& install : kInstalls) {
    const auto pv = readRegistryString(install.root, kClientsKey, L"pv", install.view);
    if (!pv) continue;
    const std::string pvUtf8 = os::win32::toUtf8(*pv);
    if (!namesInstalledRuntime(pvUtf8)) continue;
    if (!isRecentEnough(*parseRuntimeVersion(pvUtf8))) {
      if (!tooOld) tooOld = *pv;
      continue;
    }
    const auto dll = findRuntimeDll(install, *pv);
    if (!dll) continue;
    // The DLL's own folder must be searched for its dependencies.
    HMODULE module = LoadLibraryExW(dll->c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) continue;
    auto* create = reinterpret_cast<webview2::CreateWebViewEnvironmentWithOptionsInternalFn*>(
        reinterpret_cast<void (*)()>(
            GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (create == nullptr) continue;
    WebView2Runtime runtime;
    runtime.internalCreate_ = create;
    runtime.version_ = *pv;
    return runtime;
  }
  if (tooOld) {
    return std::unexpected(base::Error{"WebView2 runtime " + os::win32::toUtf8(*tooOld) +
                                           " is older than " + std::to_string(kMinimumRuntimeBuild),
                                       std::make_error_code(std::errc::not_supported)});
  }
  return std::unexpected(notFound());
}

}  // namespace zentavo::window::win32
