// The one content-type lookup of the static file handler.
//
// 1. The built-in table, by the name's extension, first as written, then in
//    lower case.
// 2. Completed, at first use, by the system's table: the "Content Type"
//    values under HKEY_CLASSES_ROOT on Windows, /etc/mime.types elsewhere
//    (content_type_win32.cpp, content_type_posix.cpp). A system entry
//    overrides a built-in one, except that "text/plain" for ".js" is
//    ignored: browsers refuse to run modules served that way.
// 3. When the extension is unknown, the caller sniffs the content
//    (sniff.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentavo::http {

// The content type for a file name, or nothing when its extension is not
// in the table.
std::optional<std::string> contentTypeByName(std::string_view fileName);

}  // namespace zentavo::http
