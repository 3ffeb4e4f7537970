#include "http/private_socket.h"

#include <windows.h>
#include <winsock2.h>

#include <system_error>
#include <utility>

namespace zentavo::http {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {

bool clearInherit(SOCKET socket) {
  return ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0) != 0;
}

}  // namespace

base::Status keepInProcess(tcp::acceptor& acceptor) {
  if (!clearInherit(acceptor.native_handle())) {
    return std::unexpected(base::Error::system(
        std::error_code(static_cast<int>(::GetLastError()), std::system_category()),
        "clear handle inheritance"));
  }
  return {};
}

// Windows starts no child between the accept and the flag change unless a
// CreateProcess that inherits handles runs at that moment, and the host
// makes none: ShellExecuteW inherits nothing. Clearing the flag at once is
// enough here, and keeps Asio's completion-port accept.
void asyncAcceptInProcess(tcp::acceptor& acceptor, AcceptHandler handler) {
  acceptor.async_accept(
      [&acceptor, handler = std::move(handler)](const error_code& ec, tcp::socket socket) mutable {
        if (!ec && !clearInherit(socket.native_handle())) {
          // This one connection is refused (the socket closes here); the
          // listener goes on.
          error_code ignored;
          socket.close(ignored);
          asyncAcceptInProcess(acceptor, std::move(handler));
          return;
        }
        handler(ec, std::move(socket));
      });
}

}  // namespace zentavo::http
