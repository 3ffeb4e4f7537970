#include "os/win32/proc.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zentavo::os::win32 {
namespace {

// Few distinct libraries are ever looked up, so a short list beats a map.
// Handles are never freed: callers keep procedure addresses for good.
struct LoadedLibrary {
  std::wstring name;
  HMODULE module;
};

HMODULE loadSystemLibrary(const wchar_t* library) {
  static std::mutex mutex;
  static std::vector<LoadedLibrary> loaded;
  const std::lock_guard lock(mutex);
  for (const auto& entry : loaded) {
    if (_wcsicmp(entry.name.c_str(), library) == 0) return entry.module;
  }
  // Only the system folder: a DLL of the same name beside the executable or
  // in the working directory must not be picked up instead.
  HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    // Windows 7 without KB2533623 lacks the search flags; a bare name there
    // still resolves system libraries from the known-DLL list first.
    module = LoadLibraryW(library);
  }
  if (module != nullptr) loaded.push_back({library, module});
  return module;
}

}  // namespace

void* lookUpProcedure(const wchar_t* library, const char* name) noexcept {
  HMODULE module = loadSystemLibrary(library);
  if (module == nullptr) return nullptr;
  // FARPROC -> void(*)() -> void*: the generic function pointer type keeps
  // -Wcast-function-type quiet, and pointer-sized casts are exact on Win64.
  return reinterpret_cast<void*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace zentavo::os::win32
