#include "app/autostart.h"

namespace zentavo::app {
namespace {

// Quoting for a freedesktop.org desktop entry: inside double quotes `"`, `` ` ``,
// `$` and `\` take a backslash; then, as the value is a string, every
// backslash is doubled, and `%` is a field code unless doubled.
std::string quotedExec(const std::string& path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$') {
      quoted += "\\\\";
    } else if (c == '\\') {
      quoted += "\\\\\\";
    } else if (c == '%') {
      quoted += '%';
    }
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

base::Result<std::string> autostartDesktopEntry(const std::string& executable) {
  if (executable.find_first_of("\n\r") != std::string::npos) {
    return std::unexpected(base::Error::plain("the executable's path holds a line break"));
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Zentavo\n"
         "Comment=World clock\n"
         "Exec=" +
         quotedExec(executable) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace zentavo::app
