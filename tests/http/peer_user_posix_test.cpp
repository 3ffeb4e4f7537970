// The Linux peer check where the kernel's table cannot be asked: a kernel
// without sock_diag, or a sandbox that forbids netlink sockets, stood for
// by a seccomp filter on the server's threads alone.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "http/peer_check.h"
#include "http/router.h"
#include "tests/support/test_server.h"

namespace zentavo::http {
namespace {

// Fails socket(AF_NETLINK, ...) with EAFNOSUPPORT for the calling thread
// and the threads it starts later; every other call goes through.
bool forbidNetlinkSockets() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(PeerUserPosix, WithoutNetlinkSocketsEveryConnectionIsRefusedAndTheLogSaysWhyOnce) {
  std::vector<bool> closedUnanswered;
  bool sandboxed = false;
  int filterError = 0;
  ::testing::internal::CaptureStderr();
  // A thread of its own, so that the filter binds only the server it starts.
  std::thread([&] {
    sandboxed = forbidNetlinkSockets();
    filterError = errno;
    if (!sandboxed) return;
    testing::TestServer server(RouteTable(std::vector<Route>{}));
    for (int n = 0; n < 3; ++n) {
      testing::RawClient client(server.port());
      closedUnanswered.push_back(client.closedByPeer());
    }
  }).join();
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(sandboxed) << "seccomp filter refused: " << std::strerror(filterError);

  EXPECT_EQ(closedUnanswered, std::vector<bool>(3, true));
  const std::string line = refusalMessage(PeerRefusal::tableUnread);
  const std::size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace zentavo::http
