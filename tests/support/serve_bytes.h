// The host's connection loop on an in-memory stream, for the request
// fuzzer: no socket, no thread, and every byte the server writes.
#pragma once

#include <string>
#include <string_view>

#include "http/connection.h"

namespace zentavo::testing {

// Serves `input` with `routes`, as everything one client sends before it
// closes its side, to a listener on `port` (for the guard), and returns
// every byte the server wrote.
std::string serveBytes(std::string_view input, const http::RouteTable& routes,
                       unsigned short port);

}  // namespace zentavo::testing
