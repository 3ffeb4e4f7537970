// Sending a file span to a socket without copying it through the
// connection: sendfile(2) on POSIX (send_file_posix.cpp), TransmitFile on
// Windows (send_file_win32.cpp). Either waits for the socket on the event
// loop whenever it is full, so a slow reader holds up only itself.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "http/message.h"

namespace zentavo::http {

// Writes the span to the connected, non-blocking `socket`; false when the
// connection broke or the file could not supply the bytes it promised.
boost::asio::awaitable<bool> sendFile(boost::asio::ip::tcp::socket& socket, const FileSlice& slice);

}  // namespace zentavo::http
