#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>

#include "http/send_file.h"

namespace zentavo::http {
namespace {

// sendfile has no MSG_NOSIGNAL: writing to a peer that has gone raises
// SIGPIPE, which would end the process. Blocked on the thread that sends,
// the signal stays pending and harmless, and the call fails with EPIPE.
bool blockBrokenPipeOnThisThread() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  return pthread_sigmask(SIG_BLOCK, &pipe, nullptr) == 0;
}

}  // namespace

boost::asio::awaitable<bool> sendFile(boost::asio::ip::tcp::socket& socket,
                                      const FileSlice& slice) {
  // One call moves at most this much, so that a large file never keeps
  // the event loop from other connections for long.
  constexpr std::uint64_t kMaxPerCall = 1024 * 1024;
  thread_local const bool pipeBlocked = blockBrokenPipeOnThisThread();
  if (!pipeBlocked) co_return false;
  const int in = static_cast<int>(slice.file->nativeHandle());
  auto offset = static_cast<off_t>(slice.offset);
  std::uint64_t left = slice.length;
  while (left > 0) {
    const ssize_t sent = ::sendfile(socket.native_handle(), in, &offset,
                                    static_cast<std::size_t>(std::min(left, kMaxPerCall)));
    if (sent > 0) {
      left -= static_cast<std::uint64_t>(sent);
      continue;
    }
    if (sent == 0) co_return false;  // the file is shorter than promised
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) co_return false;
    auto [ec] = co_await socket.async_wait(boost::asio::socket_base::wait_write,
                                           boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec) co_return false;
  }
  co_return true;
}

}  // namespace zentavo::http
