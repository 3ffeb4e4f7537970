#include "tests/support/serve_bytes.h"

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
  static std::string peer(const boost::beast::test::stream&) { return "in-memory peer"; }
};

}  // namespace zentavo::http

namespace zentavo::testing {

std::string serveBytes(std::string_view input, const http::ConnectionContext& context) {
  boost::asio::io_context io;
  boost::beast::test::stream server(io, input);
  boost::beast::test::stream client(io);
  server.connect(client);
  // The client has sent everything: reads past `input` see end of stream.
  server.close_remote();
  http::ConnectionLoop<boost::beast::test::stream>(std::move(server), context).serve();
  return std::string(client.str());
}

}  // namespace zentavo::testing
