// For now Windows sends a span by reading it in pieces, with the buffer
// held only while that span is sent.
#include "http/connection_loop.h"
#include "http/send_file.h"

namespace zentavo::http {

boost::asio::awaitable<bool> sendFile(boost::asio::ip::tcp::socket& socket,
                                      const FileSlice& slice) {
  return detail::copySlice(socket, slice);
}

}  // namespace zentavo::http
