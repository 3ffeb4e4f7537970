// Windows sends a span by reading it in pieces into a buffer that lives
// only while the span is sent. Not TransmitFile: on the client editions of
// Windows that Zentavo runs on, it serves two transfers at a time and
// queues the rest behind them.
#include "http/connection_loop.h"
#include "http/send_file.h"

namespace zentavo::http {

boost::asio::awaitable<bool> sendFile(boost::asio::ip::tcp::socket& socket,
                                      const FileSlice& slice) {
  return detail::copySlice(socket, slice);
}

}  // namespace zentavo::http
