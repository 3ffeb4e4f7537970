// The static file handler: serves one folder, with redirects to canonical
// names, folder listings, conditional and byte-range requests.
//
// It holds only its root folder and keeps no state between requests.
// Every method other than HEAD is answered like GET; HEAD gets the headers
// alone. Names that could reach something other than a plain file on
// Windows (backslash, colon, NUL, device names such as CON or COM1) are
// refused on every platform, so behaviour does not depend on where the host
// runs.
#pragma once

#include <filesystem>

#include "server/http_message.h"

namespace zentavo::http {

Handler staticFileHandler(std::filesystem::path root);

}  // namespace zentavo::http
