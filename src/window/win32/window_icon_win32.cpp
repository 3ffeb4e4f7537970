#include "window/win32/window_icon_win32.h"

#include <cstdint>

#include "os/win32/proc.h"
#include "window/shell.h"
#include "window/window_icon.h"

namespace zentavo::window::win32 {
namespace {

// Forwarders that look their procedure up at their first call only: none of
// the five may appear in the import table, and a library is loaded no
// earlier than the step first needs it.
HMODULE WINAPI getModuleHandle(LPCWSTR name) {
  static auto* const procedure =
      os::win32::procedure<decltype(GetModuleHandleW)>(L"kernel32.dll", "GetModuleHandleW");
  return procedure != nullptr ? procedure(name) : nullptr;
}

HANDLE WINAPI loadImage(HINSTANCE module, LPCWSTR name, UINT type, int width, int height,
                        UINT flags) {
  static auto* const procedure =
      os::win32::procedure<decltype(LoadImageW)>(L"user32.dll", "LoadImageW");
  return procedure != nullptr ? procedure(module, name, type, width, height, flags) : nullptr;
}

HICON WINAPI extractIcon(HINSTANCE module, LPCWSTR file, UINT index) {
  static auto* const procedure =
      os::win32::procedure<decltype(ExtractIconW)>(L"shell32.dll", "ExtractIconW");
  return procedure != nullptr ? procedure(module, file, index) : nullptr;
}

ULONG_PTR WINAPI setClassLongPtr(HWND window, int index, LONG_PTR value) {
  static auto* const procedure =
      os::win32::procedure<decltype(SetClassLongPtrW)>(L"user32.dll", "SetClassLongPtrW");
  return procedure != nullptr ? procedure(window, index, value) : 0;
}

LRESULT WINAPI sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static auto* const procedure =
      os::win32::procedure<decltype(SendMessageW)>(L"user32.dll", "SendMessageW");
  return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

constexpr IconProcedures kSystemProcedures{
    getModuleHandle, loadImage, extractIcon, setClassLongPtr, sendMessage,
};

}  // namespace

const IconProcedures& systemIconProcedures() { return kSystemProcedures; }

void applyIcon(HWND window, const IconProcedures& procedures) {
  if (window == nullptr) return;

  // GetModuleHandleW(null) cannot fail; a null here means the procedure was
  // not found, and then there is no module to load from.
  HMODULE module = procedures.getModuleHandle(nullptr);
  if (module == nullptr) return;

  auto icon =
      static_cast<HICON>(procedures.loadImage(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, 0));
  if (icon == nullptr) {
    // An empty name, not a null pointer: ExtractIconW reads the string.
    static constexpr wchar_t kNoFile[] = L"";
    icon = procedures.extractIcon(module, kNoFile, 0);
  }
  // 1 is ExtractIconW's "not an executable, library or icon file".
  if (reinterpret_cast<std::uintptr_t>(icon) <= 1) return;

  const auto value = reinterpret_cast<LONG_PTR>(icon);
  procedures.setClassLongPtr(window, GCLP_HICON, value);
  procedures.setClassLongPtr(window, GCLP_HICONSM, value);
  procedures.sendMessage(window, WM_SETICON, ICON_SMALL, value);
  procedures.sendMessage(window, WM_SETICON, ICON_BIG, value);
}

}  // namespace zentavo::window::win32

namespace zentavo::window {

void applyWindowIcon(const Window& window) {
  win32::applyIcon(static_cast<HWND>(nativeHandle(window)), win32::systemIconProcedures());
}

}  // namespace zentavo::window
