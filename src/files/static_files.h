// The static file handler: serves one folder, with redirects to canonical
// names, folder listings, conditional and byte-range requests.
//
// It holds only its root folder and keeps no state between requests.
// Every method other than HEAD is answered like GET; HEAD gets the headers
// alone. Names that could reach something other than a plain file on
// Windows (backslash, colon, NUL, device names such as CON or COM1) are
// refused on every platform, so behaviour does not depend on where the host
// runs.
//
// The request's path is the decoded one; the handler answers:
// - 301 to "./" for a path ending in "/index.html";
// - 500 for an unsafe name (above, or not valid UTF-8); 404 for an element
//   that Windows would read as another name (trailing dots or spaces);
// - 404, 403 or 500 when the entry cannot be opened (missing, denied,
//   anything else);
// - 301 to "name/" for a folder asked without its slash, to "../name" for a
//   file asked with one; both relative, so they work behind a prefix;
// - a folder's index.html, else a listing of the folder;
// - a file, with Last-Modified and Accept-Ranges, and the
//   conditional and range replies of ranges.h.
// Redirects keep the request's query.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "os/file.h"
#include "http/message.h"

namespace zentavo::files {

// The handler of the files below `root`. Making one starts building the
// content-type table in the background (preloadContentTypes), so that the
// first request does not wait for the system's table.
http::Handler staticFileHandler(std::filesystem::path root);

// The file name of a request path that starts with "/": "." and ".."
// resolved without climbing above "/", repeated slashes collapsed, no
// trailing slash except for "/" itself.
std::string cleanFileName(std::string_view requestPath);

enum class NameCheck {
  ok,
  unsafe,  // refused with 500: invalid UTF-8, "\", ":", NUL or a device name
  alias,   // refused with 404: an element ending in "." or " "
};

// Checks a clean file name element by element.
NameCheck checkFileName(std::string_view name);

// Whether one element is a name that Windows opens as a device, whatever
// the folder: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 (also with the
// digits ¹, ², ³), CONIN$, CONOUT$, in any letter case, also followed by
// an extension or trailing spaces ("CON.txt", "nul .x").
bool isDeviceName(std::string_view element);

// The HTML listing of a folder: "<pre>\n", one anchor per entry sorted by
// name in byte order (folders with "/" added), "</pre>\n".
std::string directoryListing(std::vector<os::DirEntry> entries);

}  // namespace zentavo::files
