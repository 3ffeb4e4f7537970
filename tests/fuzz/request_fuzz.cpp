// Whole requests through the connection loop on an in-memory stream, with
// the product's route table: the real static handlers on a small folder
// tree, the real settings endpoint on a scratch file, the probe against a
// closed loopback port and the map opener with an opener that records
// nothing. Properties:
// - whatever the bytes, the loop ends (the input is all the client sends);
// - what it writes is a sequence of HTTP responses, each framed by its
//   Content-Length (HEAD replies aside, which the framing check skips);
// - nothing from beside the served folders is ever sent.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "services/check_online.h"
#include "http/connection.h"
#include "services/open_url.h"
#include "app/product_routes.h"
#include "services/settings.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/serve_bytes.h"

namespace {

using zentavo::fuzz::check;
using namespace zentavo;
using namespace zentavo::http;
using namespace zentavo::app;
using namespace zentavo::services;
namespace bhttp = boost::beast::http;

// Seeds name this Host; the guard refuses others.
constexpr unsigned short kPort = 8080;

const RouteTable& productTable() {
  static const RouteTable table = [] {
    const auto& tree = zentavo::fuzz::Tree::get();
    Services handlers;
    handlers.settings = settingsHandler(tree.settings());
    handlers.settingsBodyLimit = kSettingsBodyLimit;
    // Port 1 on loopback refuses at once: no waiting on the network.
    handlers.checkOnline = checkOnlineHandler(ProbeEndpoint{"127.0.0.1", "1", std::chrono::milliseconds(200)});
    handlers.openURL = openURLHandler([](std::string_view) { return base::Status{}; });
    handlers.openURLBodyLimit = kOpenURLBodyLimit;
    return buildRouteTable(tree.web(), tree.assets(), std::move(handlers));
  }();
  return table;
}

// Whether the request bytes hold a HEAD anywhere: replies to HEAD carry a
// Content-Length without a body, which a reader cannot tell from the
// outside, so such runs are checked for the secret only.
bool mayHoldHead(std::string_view input) { return input.find("HEAD") != std::string_view::npos; }

void checkFraming(std::string_view output, std::string_view input) {
  if (output.empty()) return;
  check(output.starts_with("HTTP/1."), "the loop writes HTTP responses", input);
  if (mayHoldHead(input)) return;
  boost::beast::flat_buffer buffer;
  std::string_view rest = output;
  while (!rest.empty()) {
    bhttp::response_parser<bhttp::string_body> parser;
    parser.body_limit(boost::none);
    parser.eager(true);
    boost::system::error_code ec;
    const std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
    check(!ec && parser.is_header_done(), "each response has a well-formed head", input);
    if (parser.get().result_int() / 100 == 1) {
      // An interim reply (100 Continue): the final one follows.
      rest.remove_prefix(used);
      continue;
    }
    check(parser.is_done(), "each response is complete as framed", input);
    rest.remove_prefix(used);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string output = zentavo::testing::serveBytes(input, productTable(), kPort);
  check(output.find(zentavo::fuzz::kSecret) == std::string::npos,
        "nothing beside the served folders is sent", input);
  checkFraming(output, input);
  return 0;
}
