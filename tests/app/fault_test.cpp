// Hostile requests against the real server: traversal in every spelling,
// names that Windows would resolve to some other file, and broken HTTP
// framing. The route table is the product's, over a web and an assets
// folder that have a secret file beside them; nothing of it may ever be
// sent. Under Wine (the Windows build) the same table runs against the
// Windows file system, where 8.3 names, streams and devices are real.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/product_routes.h"
#include "services/settings.h"
#include "tests/support/handler_calls.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_server.h"

namespace zentavo::testing {
namespace {

constexpr std::string_view kSecret = "secret-beside-the-roots";
constexpr std::string_view kScript = "console.log('app');\n";
constexpr std::string_view kLong = "a file with a long name\n";

http::RouteTable faultTable(const TempFolder& root) {
  app::Services handlers;
  handlers.settings = services::settingsHandler(root.path() / "settings.json");
  handlers.settingsBodyLimit = services::kSettingsBodyLimit;
  return app::buildRouteTable(root.path() / "web", root.path() / "assets", std::move(handlers));
}

class Faults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempFolder();
    root_->write(u8"secret.txt", kSecret);
    root_->write(u8"web/index.html", "<!doctype html>\n");
    root_->write(u8"web/app.js", kScript);
    root_->write(u8"web/longfilename.txt", kLong);
    root_->write(u8"web/Long Folder Name/inside.css", "inside");
    root_->write(u8"web/sub/page.css", "p{}");
    root_->write(u8"assets/a.css", "a{}");
    server_ = new TestServer(faultTable(*root_));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete root_;
  }

  // One GET, following the route table's redirects (at most three) the
  // way a browser would.
  static WireResponse follow(std::string target) {
    WireResponse response;
    for (int hop = 0; hop < 4; ++hop) {
      response = request(*server_, "GET", target);
      if (response.status != 301) return response;
      const std::string location = response.header("location");
      if (!location.starts_with('/')) return response;  // relative: the static handler's own
      target = location;
    }
    ADD_FAILURE() << "redirect loop from " << target;
    return response;
  }

  static TempFolder* root_;
  static TestServer* server_;
};

TempFolder* Faults::root_ = nullptr;
TestServer* Faults::server_ = nullptr;

TEST_F(Faults, NeverServesWhatLiesBesideTheRoots) {
  struct Case {
    std::string target;
    unsigned status;  // after the route table's redirects
  };
  const Case cases[] = {
      // Encoded dot-dot, in each spelling, from both roots.
      {"/%2e%2e/secret.txt", 404},
      {"/%2E%2E%2Fsecret.txt", 404},
      {"/.%2e/.%2e/secret.txt", 404},
      {"/%2e./secret.txt", 404},
      {"/sub/%2e%2e/%2e%2e/secret.txt", 404},
      {"/assets/%2e%2e/secret.txt", 404},
      {"/assets/..%2f..%2fsecret.txt", 404},
      {"/assets/%2e%2e/web/app.js", 404},  // nor from one root into the other
      {"/%2fetc%2fpasswd", 404},
      {"/../../secret.txt", 404},
      {"/assets/../secret.txt", 404},
      {"/" + std::string(3000, '.') + "/secret.txt", 404},
      {[] {
         std::string deep = "/";
         for (int i = 0; i < 500; ++i) deep += "../";
         return deep + "secret.txt";
       }(),
       404},
      // Overlong UTF-8 for "." and "/" is no UTF-8 at all.
      {"/%c0%ae%c0%ae/secret.txt", 500},
      {"/%c0%ae%c0%ae%c0%afsecret.txt", 500},
      {"/%e0%80%ae%e0%80%ae/secret.txt", 500},
      {"/%c1%9c..%c1%9csecret.txt", 500},
      // Backslashes, raw and encoded.
      {"/..\\secret.txt", 500},
      {"/sub\\..\\..\\secret.txt", 500},
      {"/%5c..%5csecret.txt", 500},
      {"/assets/..%5Csecret.txt", 500},
      // UNC and device-namespace forms.
      {"//server/share/secret.txt", 404},
      {"/%5c%5cserver%5cshare%5csecret.txt", 500},
      {"/\\\\?\\C:\\secret.txt", 500},
      {"/%5c%5c%3f%5cC:%5csecret.txt", 500},
      {"/%5c%5c.%5cpipe%5cx", 500},
      {"/\\\\.\\CON", 500},
      // Drive letters.
      {"/C:/secret.txt", 500},
      {"/c:secret.txt", 500},
      {"/C%3a%5csecret.txt", 500},
      {"/assets/C:", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const WireResponse response = follow(c.target);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body.find(kSecret), std::string::npos);
  }
}

TEST_F(Faults, RefusesOtherNamesForTheServedFiles) {
  struct Case {
    std::string target;
    unsigned status;
  };
  const Case cases[] = {
      // The files themselves.
      {"/app.js", 200},
      {"/longfilename.txt", 200},
      {"/Long%20Folder%20Name/inside.css", 200},
      // NTFS streams.
      {"/app.js::$DATA", 500},
      {"/app.js%3a%3a$DATA", 500},
      {"/app.js:zone.identifier", 500},
      {"/sub::$INDEX_ALLOCATION/page.css", 500},
      {"/sub:$I30:$INDEX_ALLOCATION/page.css", 500},
      // 8.3 short names, as Windows (and Wine) generate them: refused,
      // never resolved to the long-named file.
      {"/LONGFI~1.TXT", 404},
      {"/longfi~1.txt", 404},
      {"/LONGFO~1/inside.css", 404},
      // Trailing dots and spaces, which Windows strips.
      {"/app.js.", 404},
      {"/app.js%20", 404},
      {"/app.js.%20.", 404},
      {"/app.js%20%20%20", 404},
      {"/sub./page.css", 404},
      {"/sub%20/page.css", 404},
      {"/assets/a.css...", 404},
      // Devices, with extensions, spaces and superscript digits.
      {"/CON.txt", 500},
      {"/con%20.js", 500},
      {"/COM%C2%B9", 500},
      {"/lpt%C2%B3.log", 500},
      {"/sub/nul", 500},
      {"/assets/aux.css", 500},
      {"/CONIN$", 500},
      {"/conout$.txt", 500},
      // Wildcards, which Windows matches against names when listing.
      {"/app.%2A", 404},
      {"/app.j%3F", 404},
      {"/app%3C.js", 404},
      {"/app.js%3E", 404},
      {"/%2A", 404},
      {"/LONGFI~%2A", 404},
      // NUL bytes.
      {"/app.js%00", 500},
      {"/app.js%00.html", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const WireResponse response = follow(c.target);
    EXPECT_EQ(response.status, c.status);
    if (c.status == 200) continue;
    EXPECT_EQ(response.body.find("console.log"), std::string::npos);
    EXPECT_EQ(response.body.find(kLong), std::string::npos);
    EXPECT_EQ(response.header("x-content-type-options"), "nosniff");
  }
}

TEST_F(Faults, KeepsTheQueryInsideTheRedirectLink) {
  // The parser lets quotes and angle brackets through in a query as sent.
  const WireResponse response = request(*server_, "GET", "//sub?\"><script>x()</script>&'");
  EXPECT_EQ(response.status, 301u);
  EXPECT_EQ(response.header("location"), "/sub?\"><script>x()</script>&'");
  EXPECT_EQ(response.body,
            "<a href=\"/sub?&#34;&gt;&lt;script&gt;x()&lt;/script&gt;&amp;&#39;\">Moved "
            "Permanently</a>.\n\n");
}

TEST_F(Faults, RefusesBrokenBodyFramingAndCloses) {
  struct Case {
    std::string_view name;
    std::string framing;  // after the Host line
  };
  const Case cases[] = {
      {"chunk size beyond 64 bits", "Transfer-Encoding: chunked\r\n\r\nfffffffffffffffffffff\r\nab\r\n"},
      {"chunk size not hex", "Transfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n"},
      {"length beyond 64 bits", "Content-Length: 99999999999999999999999\r\n\r\n{}"},
      {"negative length", "Content-Length: -1\r\n\r\n{}"},
      {"differing length list", "Content-Length: 2, 3\r\n\r\n{}"},
      {"space before the colon", "Content-Length : 2\r\n\r\n{}"},
      {"chunked not last", "Transfer-Encoding: chunked, gzip\r\n\r\n2\r\n{}\r\n0\r\n\r\n"},
      {"chunked and length", "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n2\r\n{}\r\n0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server_->port());
    client.send("POST /api/settings HTTP/1.1\r\nHost: " + server_->host() + "\r\n" + c.framing);
    const WireResponse response = client.read();
    EXPECT_EQ(response.status, 400u);
    EXPECT_TRUE(client.closedByPeer());
  }
  // None of them reached the settings file.
  EXPECT_FALSE(std::filesystem::exists(root_->path() / "settings.json"));
}

TEST_F(Faults, RefusesOversizedHeaderSections) {
  const std::string host = "Host: " + server_->host() + "\r\n";
  std::string manyFields;
  for (int i = 0; i < 3000; ++i) manyFields += "X-F" + std::to_string(i) + ": 0123456789abcdef\r\n";
  const std::string cases[] = {
      "GET /" + std::string(70000, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
      "GET / HTTP/1.1\r\n" + host + manyFields + "\r\n",
  };
  for (const std::string& bytes : cases) {
    RawClient client(server_->port());
    client.send(bytes);
    EXPECT_EQ(client.read().status, 431u);
    EXPECT_TRUE(client.closedByPeer());
  }
}

TEST_F(Faults, AnswersPipelinedFilesAndServicesInOrder) {
  const std::string host = "Host: " + server_->host() + "\r\n";
  const std::string body = R"({"pipelined":true})";
  RawClient client(server_->port());
  client.send("HEAD /app.js HTTP/1.1\r\n" + host + "\r\n" +
              "GET /app.js HTTP/1.1\r\n" + host + "\r\n" +
              "POST /api/settings HTTP/1.1\r\n" + host + "Content-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body +
              "GET /assets/a.css HTTP/1.1\r\n" + host + "Range: bytes=1-1\r\n\r\n" +
              "HEAD /assets/a.css HTTP/1.1\r\n" + host + "\r\n" +
              "GET /api/settings HTTP/1.1\r\n" + host + "\r\n");
  const WireResponse head = client.read(/*head=*/true);
  EXPECT_EQ(head.status, 200u);
  EXPECT_EQ(head.header("content-length"), std::to_string(kScript.size()));
  EXPECT_TRUE(head.body.empty());
  // The GET's head starts right after the HEAD's: no stray body between.
  const WireResponse get = client.read();
  EXPECT_TRUE(get.raw.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_EQ(get.body, kScript);
  EXPECT_EQ(client.read().body, R"({"ok":true})");
  const WireResponse range = client.read();
  EXPECT_EQ(range.status, 206u);
  EXPECT_EQ(range.body, "{");
  EXPECT_EQ(client.read(/*head=*/true).header("content-length"), "3");
  EXPECT_EQ(client.read().body, "{\n  \"pipelined\": true\n}");
  std::filesystem::remove(root_->path() / "settings.json");
}

}  // namespace
}  // namespace zentavo::testing
