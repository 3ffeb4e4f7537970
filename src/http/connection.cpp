#include "http/connection.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "base/text.h"
#include "http/connection_loop.h"
#include "http/send_file.h"

namespace zentavo::http {

namespace detail {

bool namesAnotherVersion(std::string_view requestLine) {
  const std::size_t first = requestLine.find(' ');
  if (first == std::string_view::npos) return false;
  const std::size_t second = requestLine.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view version = requestLine.substr(second + 1);
  return version.size() == 8 && version.starts_with("HTTP/") && base::isAsciiDigit(version[5]) &&
         version[6] == '.' && base::isAsciiDigit(version[7]);
}

void appendHead(std::string& out, const Response& response, unsigned version, bool keepAlive) {
  out.clear();
  out += version >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ";
  out += std::to_string(static_cast<unsigned>(response.status));
  out += ' ';
  out += boost::beast::http::obsolete_reason(response.status);
  out += "\r\n";
  serializeFields(response.headers, out);
  if (response.preparedFields) out += *response.preparedFields;
  if (response.headers.find(Field::date) == response.headers.end()) {
    out += "Date: ";
    out += currentHttpDate();
    out += "\r\n";
  }
  // Prepared fields never hold Content-Length: the loop frames every reply.
  if (bodyAllowed(response.status) &&
      response.headers.find(Field::content_length) == response.headers.end()) {
    out += "Content-Length: ";
    out += std::to_string(response.bodySize());
    out += "\r\n";
  }
  if (!keepAlive && version >= 11) out += "Connection: close\r\n";
  if (keepAlive && version < 11) out += "Connection: keep-alive\r\n";
  out += "\r\n";
}

}  // namespace detail

template <>
struct StreamTraits<boost::asio::ip::tcp::socket> {
  using Socket = boost::asio::ip::tcp::socket;

  static void prepare(Socket& socket) {
    boost::system::error_code ec;
    socket.set_option(boost::asio::ip::tcp::no_delay(true), ec);
    // sendFile writes to the descriptor itself, and must never block the
    // event loop.
    socket.native_non_blocking(true, ec);
  }

  static void close(Socket& socket) {
    boost::system::error_code ec;
    socket.shutdown(Socket::shutdown_both, ec);
    socket.close(ec);
  }

  // Ends the read or write in progress, and every later one, with an
  // error. The descriptor stays open until close(), so that no new socket
  // can take its number while sendFile may still use it.
  static void interrupt(Socket& socket) {
    boost::system::error_code ec;
    socket.shutdown(Socket::shutdown_both, ec);
    socket.cancel(ec);
  }

  static std::string peer(const Socket& socket) {
    boost::system::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    if (ec) return "unknown peer";
    return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
  }

  static boost::asio::awaitable<bool> sendFile(Socket& socket, const FileSlice& slice) {
    return http::sendFile(socket, slice);
  }
};

void serveConnection(boost::asio::ip::tcp::socket socket, const ConnectionContext& context,
                     std::optional<ConnectionTable::Id> slot) {
  auto executor = socket.get_executor();
  boost::asio::co_spawn(
      executor,
      ConnectionLoop<boost::asio::ip::tcp::socket>::serve(std::move(socket), context, slot),
      boost::asio::detached);
}

}  // namespace zentavo::http
