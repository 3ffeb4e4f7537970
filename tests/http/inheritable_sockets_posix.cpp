#include "tests/http/inheritable_sockets.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace zentavo::testing {

SocketScan scanServerSockets(unsigned short port) {
  SocketScan scan;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != port) {
      continue;
    }
    ++scan.serverSockets;
    if ((fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) scan.inheritable.push_back("fd " + std::to_string(fd));
  }
  return scan;
}

}  // namespace zentavo::testing
