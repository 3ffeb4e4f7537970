// What a child process started now would inherit of a server: the sockets
// of this process whose local port is `port` (the listener and the
// connections it accepted) and which are not close-on-exec (inheritable,
// on Windows). One implementation per platform.
#pragma once

#include <string>
#include <vector>

namespace zentavo::testing {

struct SocketScan {
  int serverSockets = 0;                 // sockets found with that local port
  std::vector<std::string> inheritable;  // those a child would get, described
};

SocketScan scanServerSockets(unsigned short port);

}  // namespace zentavo::testing
