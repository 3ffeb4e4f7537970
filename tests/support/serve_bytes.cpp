#include "tests/support/serve_bytes.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/_experimental/test/stream.hpp>

#include "http/connection_loop.h"

// Beast's test stream is compiled here, not with the product's Beast.
#define BOOST_BEAST_SOURCE
#include <boost/beast/_experimental/test/detail/stream_state.ipp>
#include <boost/beast/_experimental/test/impl/error.ipp>
#include <boost/beast/_experimental/test/impl/fail_count.ipp>
#include <boost/beast/_experimental/test/impl/stream.ipp>

namespace zentavo::http {

template <>
struct StreamTraits<boost::beast::test::stream> {
  static void prepare(boost::beast::test::stream&) {}
  static void close(boost::beast::test::stream& stream) { stream.close(); }
  static void interrupt(boost::beast::test::stream& stream) { stream.close(); }
  static std::string peer(const boost::beast::test::stream&) { return "in-memory peer"; }
  static boost::asio::awaitable<bool> sendFile(boost::beast::test::stream& stream,
                                               const FileSlice& slice) {
    return detail::copySlice(stream, slice);
  }
};

}  // namespace zentavo::http

namespace zentavo::testing {

std::string serveBytes(std::string_view input, const http::RouteTable& routes,
                       unsigned short port) {
  boost::asio::io_context io;
  boost::beast::test::stream server(io, input);
  boost::beast::test::stream client(io);
  server.connect(client);
  // The client has sent everything: reads past `input` see end of stream.
  server.close_remote();
  // Blocking handlers run on this one thread too: nothing else waits.
  http::WorkGate gate;
  http::SerialTurns turns(io.get_executor());
  const http::ConnectionContext context{routes, port, io.get_executor(), io.get_executor(), turns,
                                        gate};
  boost::asio::co_spawn(
      io, http::ConnectionLoop<boost::beast::test::stream>::serve(std::move(server), context,
                                                               std::nullopt),
      boost::asio::detached);
  io.run();
  return std::string(client.str());
}

}  // namespace zentavo::testing
