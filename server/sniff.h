// Content sniffing by the WHATWG MIME Sniffing algorithm, for files whose
// extension names no content type.
#pragma once

#include <string>
#include <string_view>

namespace zentavo::http {

// The content type of `head` (at most its first 512 bytes are examined);
// "application/octet-stream" when nothing matches.
std::string sniffContentType(std::string_view head);

}  // namespace zentavo::http
