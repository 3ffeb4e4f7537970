// Sockets that stay in this process.
//
// The window's web engine starts helper processes of its own, and the host
// starts the default browser. A child that inherits a server socket keeps
// the listener bound, or a connection open, after the host closed it, and
// could answer on the host's port. Every socket the server owns is
// therefore close-on-exec on POSIX and non-inheritable on Windows, from the
// moment it exists where the system allows that.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <functional>

#include "base/error.h"

namespace zentavo::http {

// Marks an open acceptor's socket as not inherited by child processes.
base::Status keepInProcess(boost::asio::ip::tcp::acceptor& acceptor);

using AcceptHandler =
    std::function<void(const boost::system::error_code&, boost::asio::ip::tcp::socket)>;

// Accepts the next connection on `acceptor`, like async_accept, and hands
// `handler` a socket that no child process inherits. On POSIX the socket
// is created close-on-exec (accept4), so no fork on another thread can
// catch it in between.
void asyncAcceptInProcess(boost::asio::ip::tcp::acceptor& acceptor, AcceptHandler handler);

}  // namespace zentavo::http
