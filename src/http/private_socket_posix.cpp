#include "http/private_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace zentavo::http {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

base::Status keepInProcess(tcp::acceptor& acceptor) {
  const int fd = acceptor.native_handle();
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) {
    return std::unexpected(
        base::Error::system(std::error_code(errno, std::system_category()), "set close-on-exec"));
  }
  return {};
}

void asyncAcceptInProcess(tcp::acceptor& acceptor, AcceptHandler handler) {
  // Asio's own accept cannot ask for SOCK_CLOEXEC, so Asio waits for a
  // pending connection and accept4 takes it. The acceptor is non-blocking:
  // a connection that was reset before accept4 ran leaves nothing to take,
  // and then the wait starts again instead of blocking the event loop.
  // Were that flag refused, accept4 would at worst wait for the next
  // connection, on a thread that serves nothing but the accept loop.
  error_code ignored;
  if (!acceptor.non_blocking()) acceptor.non_blocking(true, ignored);
  acceptor.async_wait(tcp::acceptor::wait_read, [&acceptor, handler = std::move(handler)](
                                                    const error_code& waited) mutable {
    tcp::socket socket(acceptor.get_executor());
    if (waited) {
      handler(waited, std::move(socket));
      return;
    }
    const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      const error_code failed(errno, boost::system::system_category());
      if (failed == asio::error::would_block || failed == asio::error::try_again) {
        asyncAcceptInProcess(acceptor, std::move(handler));
        return;
      }
      handler(failed, std::move(socket));
      return;
    }
    error_code assigned;
    socket.assign(tcp::v4(), fd, assigned);
    if (assigned) {
      // This one connection is refused; the listener goes on.
      ::close(fd);
      asyncAcceptInProcess(acceptor, std::move(handler));
      return;
    }
    handler(assigned, std::move(socket));
  });
}

}  // namespace zentavo::http
