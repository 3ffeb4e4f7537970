// Text placed in HTML: the folder listings and the route table's redirect
// links carry names and queries as clients sent them.
#pragma once

#include <string>
#include <string_view>

namespace zentavo::http {

// `text` with &, <, >, " and ' written as character references, so that it
// can stand in element content and in a quoted attribute alike.
std::string htmlEscape(std::string_view text);

}  // namespace zentavo::http
