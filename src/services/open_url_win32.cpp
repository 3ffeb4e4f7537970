#include <windows.h>
#include <shellapi.h>

#include <string>
#include <system_error>

#include "os/win32/proc.h"
#include "os/win32/utf16.h"
#include "services/open_url.h"
#include "services/open_url_win32.h"

namespace zentavo::services {
namespace {

// AssocQueryStringW's type and constants, declared here so that shlwapi.h,
// whose procedures are looked up by name, is not needed.
using AssocQueryStringWFn = HRESULT WINAPI(DWORD, DWORD, LPCWSTR, LPCWSTR, LPWSTR, DWORD*);
constexpr DWORD kAssocNone = 0;
constexpr DWORD kAssocCommand = 1;  // ASSOCSTR_COMMAND

// The length of the "open" command registered for the URL's scheme, or
// kUnknownCommandLength where it cannot be read.
std::size_t commandLength(const std::wstring& url) {
  static auto* const queryString =
      os::win32::procedure<AssocQueryStringWFn>(L"shlwapi.dll", "AssocQueryStringW");
  const auto colon = url.find(L':');
  if (queryString == nullptr || colon == std::wstring::npos) return kUnknownCommandLength;
  const std::wstring scheme = url.substr(0, colon);
  DWORD size = 0;
  if (FAILED(queryString(kAssocNone, kAssocCommand, scheme.c_str(), L"open", nullptr, &size)) ||
      size == 0) {
    return kUnknownCommandLength;
  }
  return size - 1;  // the count holds the terminating NUL
}

}  // namespace

bool fitsShellCommandLine(std::size_t commandLength, std::size_t urlLength) {
  return commandLength + urlLength + 1 <= kShellCommandLineLimit;
}

base::Status openURLWindows(std::string_view url) {
  // Fails on U+0000 (and on invalid UTF-8) before the shell is reached.
  const base::Result<std::wstring> wideURL = os::win32::toUtf16(url);
  if (!wideURL) return std::unexpected(wideURL.error());
  // Wine's shell would write the command line past its buffer, and end the
  // process (open_url_win32.h).
  if (!fitsShellCommandLine(commandLength(*wideURL), wideURL->size())) {
    return std::unexpected(base::Error::plain("the URL is too long for the system's opener"));
  }

  // Looked up by name, so that shell32 stays out of the import table and is
  // loaded only once a map page is first opened.
  static auto* const shellExecute =
      os::win32::procedure<decltype(ShellExecuteW)>(L"shell32.dll", "ShellExecuteW");
  if (shellExecute == nullptr) {
    return std::unexpected(base::Error::plain("ShellExecuteW is not available"));
  }

  // Cleared first, so that a failure which sets no error of its own is not
  // reported with a stale one.
  SetLastError(0);
  const HINSTANCE result =
      shellExecute(nullptr, L"open", wideURL->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  const DWORD lastError = GetLastError();

  // The result is an HINSTANCE only by history: a number, above 32 on
  // success.
  const auto code = reinterpret_cast<INT_PTR>(result);
  if (code > 32) return {};
  if (lastError != 0) {
    return std::unexpected(base::Error::system(
        std::error_code(static_cast<int>(lastError), std::system_category()), "ShellExecuteW"));
  }
  return std::unexpected(
      base::Error::plain("ShellExecuteW failed with code " + std::to_string(code)));
}

base::Status openURLInBrowser(std::string_view url) { return openURLWindows(url); }

}  // namespace zentavo::services
