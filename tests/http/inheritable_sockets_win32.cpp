#include "tests/http/inheritable_sockets.h"

#include <winsock2.h>
#include <windows.h>

namespace zentavo::testing {

// Windows lists no handles of a process without the native API, so this
// tries every handle value a small process can have: getsockname tells
// sockets from other handles.
SocketScan scanServerSockets(unsigned short port) {
  SocketScan scan;
  for (UINT_PTR value = 4; value < 0x20000; value += 4) {
    const auto socket = static_cast<SOCKET>(value);
    sockaddr_in local{};
    int length = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != port) {
      continue;
    }
    ++scan.serverSockets;
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) &&
        (flags & HANDLE_FLAG_INHERIT) != 0) {
      scan.inheritable.push_back("handle " + std::to_string(value));
    }
  }
  return scan;
}

}  // namespace zentavo::testing
