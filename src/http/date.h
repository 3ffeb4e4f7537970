// HTTP dates ("Sun, 06 Nov 1994 08:49:37 GMT"), computed from the civil
// calendar directly rather than through gmtime, so that one definition
// serves every platform and every thread without locale or time-zone state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zentavo::http {

// IMF-fixdate for `seconds` since the Unix epoch.
std::string formatHttpDate(std::int64_t seconds);

// The Date header's value for now, recomputed at most once a second per
// thread. The view stays valid on this thread until the next call.
std::string_view currentHttpDate();

}  // namespace zentavo::http
