// The opener on Windows, which openURLInBrowser calls there.
//
// The shell starts the handler of the URL's scheme with a command line made
// from the handler's registered command, the URL in place of "%1". Wine's
// shell makes that line in a fixed buffer of kShellCommandLineLimit UTF-16
// units and writes past its end for a longer one, which ends the process
// ("Unhandled page fault": with winebrowser's 40-character command, from
// URLs of about 984 characters). Windows' own shell has no such buffer, but
// one line cannot tell them apart, so the opener refuses every URL whose
// line would not fit, on both.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"

namespace zentavo::services {

inline constexpr std::size_t kShellCommandLineLimit = 1024;

// The length counted for a handler's command where it cannot be read: a
// program path of MAX_PATH and its quotes and arguments.
inline constexpr std::size_t kUnknownCommandLength = 300;

// Whether the shell can take `url` (UTF-16 units) for a handler whose
// registered command is `commandLength` units long: the command with the
// URL in it, and its terminating NUL, fit in kShellCommandLineLimit.
bool fitsShellCommandLine(std::size_t commandLength, std::size_t urlLength);

// ShellExecuteW(null, "open", url, null, null, SW_SHOWNORMAL), the procedure
// looked up by name in shell32.dll, for a URL whose command line fits (the
// scheme's "open" command read with AssocQueryStringW, also looked up by
// name); a longer one fails, without reaching the shell, with "the URL is
// too long for the system's opener". A result above 32 is success;
// otherwise the error carries the thread's last error when it is not zero,
// else "ShellExecuteW failed with code N" with the result as N.
base::Status openURLWindows(std::string_view url);

}  // namespace zentavo::services
