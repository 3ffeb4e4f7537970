// Win32 procedures looked up by name in their system library, for the calls
// that must stay out of the executable's import table (the console step, the
// shell open call, the icon step, and every shell32 call, so that shell32.dll
// is not loaded at start) and for procedures that old Windows lacks.
//
// The library is loaded from the system folder at the first lookup and stays
// loaded for the life of the process, so a procedure address once obtained
// never dangles. Lookups are thread-safe.
//
// Typical use caches the address per call site, in a function-local static
// (initialised once, thread-safely, on the first call):
//
//   static auto* const getConsoleWindow =
//       win32::procedure<decltype(GetConsoleWindow)>(L"kernel32.dll", "GetConsoleWindow");
//   if (getConsoleWindow == nullptr) return;
//
// `decltype` of the SDK's declaration is unevaluated, so it names the type
// without importing the procedure.
#pragma once

namespace zentavo::os::win32 {

// The address of `name` in the system library `library` (a file name such
// as L"user32.dll", searched in the system folder only), or null when the
// library or the procedure does not exist.
void* lookUpProcedure(const wchar_t* library, const char* name) noexcept;

template <class Fn>
Fn* procedure(const wchar_t* library, const char* name) noexcept {
  return reinterpret_cast<Fn*>(lookUpProcedure(library, name));
}

}  // namespace zentavo::os::win32
