#include "window/win32/tray_icon_win32.h"

#include <algorithm>
#include <optional>
#include <string>

#include "os/win32/proc.h"
#include "os/win32/utf16.h"
#include "window/tray_text.h"

namespace zentavo::window::win32 {
namespace {

using GetSystemMetricsForDpiFn = int WINAPI(int, UINT);

// Bold faces that every Windows has, then Wine's own.
constexpr const wchar_t* kFaces[] = {L"Segoe UI", L"Tahoma"};

}  // namespace

HFONT clockIconFont(int height) {
  for (const wchar_t* face : kFaces) {
    LOGFONTW font{};
    font.lfHeight = -height;
    font.lfWeight = FW_BOLD;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_TT_PRECIS;
    font.lfQuality = ANTIALIASED_QUALITY;
    wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    if (HFONT made = CreateFontIndirectW(&font)) {
      // A face that is missing is replaced silently; take the next one then.
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, made);
      wchar_t chosen[LF_FACESIZE] = {};
      GetTextFaceW(dc, LF_FACESIZE, chosen);
      SelectObject(dc, old);
      DeleteDC(dc);
      if (_wcsicmp(chosen, face) == 0 || face == kFaces[std::size(kFaces) - 1]) return made;
      DeleteObject(made);
    }
  }
  return nullptr;
}

namespace {

// The digits stand between the cell's internal leading and its baseline;
// their middle goes to `centreY`.
void drawLine(HDC dc, std::string_view text, int centreX, int centreY) {
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int top = centreY - (metrics.tmInternalLeading + metrics.tmAscent) / 2;
  const std::wstring wide(text.begin(), text.end());  // digits: ASCII
  TextOutW(dc, centreX, top, wide.c_str(), static_cast<int>(wide.size()));
}

}  // namespace

ClockIconLayout clockIconLayout(int size) {
  // Two lines of digits, each a little taller than half their box is high
  // once the font's leading is counted: 10 px at 16, 20 px at 32.
  return {std::max(1, size * 5 / 8), size / 2, size / 4, size - size / 4};
}

IconPixels drawClockPixels(std::string_view clock, int size, bool lightTaskbar) {
  IconPixels pixels;
  if (size <= 0) return pixels;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib == nullptr || bits == nullptr) return pixels;
  HDC dc = CreateCompatibleDC(nullptr);
  const ClockIconLayout layout = clockIconLayout(size);
  HFONT font = clockIconFont(layout.fontHeight);
  if (dc != nullptr && font != nullptr) {
    HGDIOBJ oldBitmap = SelectObject(dc, dib);
    HGDIOBJ oldFont = SelectObject(dc, font);
    // Drawn in the taskbar's own pair of colours, as GDI would draw text on
    // it: its antialiasing differs between dark on light and light on dark.
    const std::uint32_t ground = lightTaskbar ? 0xFFFFFFu : 0u;
    std::fill_n(static_cast<std::uint32_t*>(bits), size * size, ground);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, lightTaskbar ? RGB(0, 0, 0) : RGB(255, 255, 255));
    SetTextAlign(dc, TA_CENTER | TA_TOP | TA_NOUPDATECP);
    const IconLines lines = iconLines(clock);
    drawLine(dc, lines.hours, layout.centreX, layout.hoursCentreY);
    drawLine(dc, lines.minutes, layout.centreX, layout.minutesCentreY);
    GdiFlush();
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);

    const std::uint32_t ink = lightTaskbar ? 0u : 255u;
    const auto* drawn = static_cast<const std::uint32_t*>(bits);
    pixels.size = size;
    pixels.bgra.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < pixels.bgra.size(); ++i) {
      const std::uint32_t p = drawn[i];
      const std::uint32_t coverage =
          lightTaskbar ? 255 - std::min({p & 0xFFu, (p >> 8) & 0xFFu, (p >> 16) & 0xFFu})
                       : std::max({p & 0xFFu, (p >> 8) & 0xFFu, (p >> 16) & 0xFFu});
      const std::uint32_t c = ink * coverage / 255;
      pixels.bgra[i] = (coverage << 24) | (c << 16) | (c << 8) | c;
    }
  }
  if (font != nullptr) DeleteObject(font);
  if (dc != nullptr) DeleteDC(dc);
  DeleteObject(dib);
  return pixels;
}

HICON makeIcon(const IconPixels& pixels) {
  if (pixels.size <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = pixels.size;
  info.bmiHeader.biHeight = -pixels.size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (colour == nullptr || bits == nullptr) return nullptr;
  std::copy(pixels.bgra.begin(), pixels.bgra.end(), static_cast<std::uint32_t*>(bits));
  // The mask is ignored for a 32-bit colour bitmap with alpha, but must exist.
  HBITMAP mask = CreateBitmap(pixels.size, pixels.size, 1, 1, nullptr);
  ICONINFO icon{};
  icon.fIcon = TRUE;
  icon.hbmColor = colour;
  icon.hbmMask = mask;
  HICON made = mask != nullptr ? CreateIconIndirect(&icon) : nullptr;
  if (mask != nullptr) DeleteObject(mask);
  DeleteObject(colour);
  return made;
}

int smallIconSize(int dpi) {
  static auto* const forDpi = os::win32::procedure<GetSystemMetricsForDpiFn>(
      L"user32.dll", "GetSystemMetricsForDpi");
  const int size = forDpi != nullptr ? forDpi(SM_CXSMICON, static_cast<UINT>(dpi))
                                     : GetSystemMetrics(SM_CXSMICON);
  return size > 0 ? size : 16;
}

bool lightTaskbarNow() {
  DWORD value = 0;
  DWORD size = sizeof value;
  const bool read =
      RegGetValueW(HKEY_CURRENT_USER,
                   L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"SystemUsesLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) ==
      ERROR_SUCCESS;
  return taskbarIsLight(read ? std::optional<std::uint32_t>(value) : std::nullopt);
}

}  // namespace zentavo::window::win32
