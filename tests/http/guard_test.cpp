#include "http/guard.h"

#include <gtest/gtest.h>

namespace zentavo::http {
namespace {

constexpr unsigned short kPort = 43210;

TEST(Guard, LetsOnlyThisListenerAndItsOwnPageThrough) {
  struct Case {
    std::string_view name;
    Verb method;
    unsigned version;
    std::vector<std::pair<std::string, std::string>> headers;
    unsigned refusal;  // 0 when the request passes
    std::string_view path = "/index.html";
  };
  const std::string own = "127.0.0.1:43210";
  const Case cases[] = {
      {"own host", Verb::get, 11, {{"Host", own}}, 0},
      {"localhost", Verb::get, 11, {{"Host", "localhost:43210"}}, 0},
      {"localhost in capitals", Verb::get, 11, {{"Host", "LOCALHOST:43210"}}, 0},
      {"other port", Verb::get, 11, {{"Host", "127.0.0.1:1"}}, 403},
      {"no port", Verb::get, 11, {{"Host", "127.0.0.1"}}, 403},
      {"rebound name", Verb::get, 11, {{"Host", "evil.example:43210"}}, 403},
      {"http/1.0 without host", Verb::get, 10, {}, 0},
      {"http/1.1 without host", Verb::get, 11, {}, 400},
      {"two hosts", Verb::get, 11, {{"Host", own}, {"Host", own}}, 400},
      {"own origin post", Verb::post, 11, {{"Host", own}, {"Origin", "http://127.0.0.1:43210"}}, 0},
      {"localhost origin post", Verb::post, 11,
       {{"Host", own}, {"Origin", "http://localhost:43210"}}, 0},
      {"cross-site post", Verb::post, 11, {{"Host", own}, {"Origin", "https://evil.example"}}, 403},
      {"null origin post", Verb::post, 11, {{"Host", own}, {"Origin", "null"}}, 403},
      {"https origin post", Verb::post, 11,
       {{"Host", own}, {"Origin", "https://127.0.0.1:43210"}}, 403},
      {"cross-site get is a read", Verb::get, 11,
       {{"Host", own}, {"Origin", "https://evil.example"}, {"Sec-Fetch-Site", "cross-site"}}, 0},
      {"same-origin fetch", Verb::post, 11, {{"Host", own}, {"Sec-Fetch-Site", "same-origin"}}, 0},
      {"typed address", Verb::post, 11, {{"Host", own}, {"Sec-Fetch-Site", "none"}}, 0},
      {"same-site fetch", Verb::post, 11, {{"Host", own}, {"Sec-Fetch-Site", "same-site"}}, 403},
      {"cross-site fetch", Verb::put, 11, {{"Host", own}, {"Sec-Fetch-Site", "cross-site"}}, 403},
      {"no origin post", Verb::post, 11, {{"Host", own}}, 0},
      // The services refuse other sites whatever the method.
      {"cross-site probe", Verb::get, 11,
       {{"Host", own}, {"Origin", "https://evil.example"}, {"Sec-Fetch-Site", "cross-site"}}, 403,
       "/api/check-online"},
      {"same-site settings read", Verb::get, 11,
       {{"Host", own}, {"Sec-Fetch-Site", "same-site"}}, 403, "/api/settings"},
      {"other port's page reads settings", Verb::get, 11,
       {{"Host", own}, {"Origin", "http://127.0.0.1:1"}}, 403, "/api/settings"},
      {"cross-site head", Verb::head, 11, {{"Host", own}, {"Sec-Fetch-Site", "cross-site"}}, 403,
       "/api/open-url"},
      {"null origin probe", Verb::get, 11, {{"Host", own}, {"Origin", "null"}}, 403,
       "/api/check-online"},
      {"own page's probe", Verb::get, 11, {{"Host", own}, {"Sec-Fetch-Site", "same-origin"}}, 0,
       "/api/check-online"},
      {"own origin settings read", Verb::get, 11,
       {{"Host", own}, {"Origin", "http://127.0.0.1:43210"}}, 0, "/api/settings"},
      {"typed service address", Verb::get, 11, {{"Host", own}, {"Sec-Fetch-Site", "none"}}, 0,
       "/api/settings"},
      {"script without browser headers", Verb::get, 11, {{"Host", own}}, 0, "/api/check-online"},
      {"cross-site image stays readable", Verb::get, 11,
       {{"Host", own}, {"Sec-Fetch-Site", "cross-site"}}, 0, "/assets/flag.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request;
    request.method = c.method;
    request.version = c.version;
    request.path = std::string(c.path);
    for (const auto& [name, value] : c.headers) request.headers.insert(name, value);
    const auto refusal = guardRequest(request, kPort);
    if (c.refusal == 0) {
      EXPECT_FALSE(refusal);
    } else {
      ASSERT_TRUE(refusal);
      EXPECT_EQ(static_cast<unsigned>(refusal->status), c.refusal);
      EXPECT_EQ(refusal->headers[fieldname::xContentTypeOptions], "nosniff");
      EXPECT_EQ(refusal->headers.count("Access-Control-Allow-Origin"), 0u);
    }
  }
}

}  // namespace
}  // namespace zentavo::http
