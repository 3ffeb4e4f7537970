// Content sniffing by the WHATWG MIME Sniffing algorithm, for files whose
// extension names no content type.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zentavo::files {

// How much of a file's start sniffing looks at.
inline constexpr std::size_t kSniffLength = 512;

// The content type of `head` (at most its first kSniffLength bytes are
// examined);
// "application/octet-stream" when nothing matches.
std::string sniffContentType(std::string_view head);

}  // namespace zentavo::files
