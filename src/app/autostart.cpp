#include "app/autostart.h"

#include "app/instance.h"
#include "base/text.h"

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

SignInEntry signInEntryFor(const std::filesystem::path& settings,
                           const std::filesystem::path& executable) {
  std::string name = instanceName(instanceKey(settings));
  return {name.substr(name.rfind('-') + 1), executable};
}

base::Result<std::string> autostartDesktopEntry(const std::string& executable) {
  if (executable.find_first_of("\n\r") != std::string::npos) {
    return std::unexpected(base::Error::plain("the executable's path holds a line break"));
  }
  if (!base::isValidUtf8(executable)) {
    return std::unexpected(base::Error::plain(
        "the executable's path is not UTF-8, which a desktop entry must be: move Zentavo to a "
        "folder whose name is"));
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
