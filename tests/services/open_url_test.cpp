#include "services/open_url.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/reply.h"
#include "http/router.h"
#include "tests/support/test_server.h"

namespace zentavo::services {
namespace {

std::string bodyText(const http::Response& response) {
  std::string text;
  for (const http::BodyPart& part : response.body) text += std::get<std::string>(part);
  return text;
}

http::Request post(std::string body) {
  http::Request request;
  request.method = http::Verb::post;
  request.methodText = "POST";
  request.target = "/api/open-url";
  request.path = "/api/open-url";
  request.body = std::move(body);
  return request;
}

// An opener that records what it was given instead of starting a browser.
struct RecordingOpener {
  std::vector<std::string> opened;
  bool fail = false;

  URLOpener opener() {
    return [this](std::string_view url) -> base::Status {
      opened.emplace_back(url);
      if (fail) return std::unexpected(base::Error::plain("no browser: secret detail"));
      return {};
    };
  }
};

void expectOk(const http::Response& response) {
  EXPECT_EQ(response.status, http::Status::ok);
  EXPECT_EQ(response.headers[http::Field::content_type], http::kJsonContentType);
  EXPECT_EQ(bodyText(response), R"({"ok":true})");
}

void expectError(const http::Response& response, http::Status status, std::string_view message) {
  EXPECT_EQ(response.status, status);
  EXPECT_EQ(response.headers[http::Field::content_type], http::kTextContentType);
  EXPECT_EQ(response.headers[http::fieldname::xContentTypeOptions], "nosniff");
  EXPECT_EQ(bodyText(response), std::string(message) + "\n");
}

constexpr std::string_view kNotAllowed = R"({"error":"url not allowed"})";
constexpr std::string_view kInvalidJson = R"({"error":"invalid json"})";
constexpr std::string_view kCannotOpen = R"({"error":"cannot open browser"})";

struct Case {
  const char* name;
  std::string body;
  // Set: 200 and exactly this URL opened. Unset: refused with `status` and
  // `message`, nothing opened.
  std::optional<std::string> opened;
  http::Status status = http::Status::ok;
  std::string_view message = {};
};

Case accepted(const char* name, std::string body, std::string opened) {
  return Case{name, std::move(body), std::move(opened)};
}
Case refused(const char* name, std::string body, http::Status status, std::string_view message) {
  return Case{name, std::move(body), std::nullopt, status, message};
}

std::string urlBody(std::string_view jsonText) {
  return std::string(R"({"url":")") + std::string(jsonText) + R"("})";
}

const std::string kPlace = "https://www.google.com/maps/place/";

TEST(OpenURLTest, TableOfBodies) {
  const http::Status bad = http::Status::bad_request;
  const http::Status failed = http::Status::internal_server_error;
  const std::string eiffel =
      kPlace + "Eiffel+Tower/@48.8583701,2.2944813,17z/data=!3m1!4b1?hl=en&q=a%20b#top";
  const Case cases[] = {
      // Reaching the opener byte for byte.
      accepted("plain place page", urlBody(eiffel), eiffel),
      accepted("exactly the prefix", urlBody(kPlace), kPlace),
      accepted("JSON escapes resolved first",
               R"({"url":"https:\/\/www.google.com\/maps\/place\/Tokyo"})", kPlace + "Tokyo"),
      accepted("key URL", R"({"URL":")" + kPlace + R"(A"})", kPlace + "A"),
      accepted("key Url", R"({"Url":")" + kPlace + R"(A"})", kPlace + "A"),
      accepted("last text value wins",
               R"({"url":"https://example.org/","uRl":")" + kPlace + R"(B"})", kPlace + "B"),
      accepted("null changes nothing", R"({"url":")" + kPlace + R"(C","url":null})", kPlace + "C"),
      accepted("other members ignored",
               R"( {"other":[1,{"x":true}],"url":")" + kPlace + R"(D"} )", kPlace + "D"),
      accepted("percent escapes kept", urlBody(kPlace + "Caf%C3%A9/100%"),
               kPlace + "Caf%C3%A9/100%"),
      accepted("dots inside names", urlBody(kPlace + "..Foo/a.b/...//x."),
               kPlace + "..Foo/a.b/...//x."),
      accepted("dots after the path", urlBody(kPlace + "X?q=../../url#./.."),
               kPlace + "X?q=../../url#./.."),

      // Encoded before the opener sees them.
      accepted("quote and space", urlBody(kPlace + R"(Joe\"s Bar)"), kPlace + "Joe%22s%20Bar"),
      accepted("argument injection attempt", urlBody(kPlace + R"(x\" --load-extension=evil \")"),
               kPlace + "x%22%20--load-extension=evil%20%22"),
      accepted("injection attempt in the query, backslash kept",
               urlBody(kPlace + R"(X?q=a\\\" --flag)"), kPlace + "X?q=a\\%22%20--flag"),
      accepted("non-ASCII name", urlBody(kPlace + "Zürich"), kPlace + "Z%C3%BCrich"),
      accepted("non-ASCII by escape", urlBody(kPlace + R"(Caf\u00e9)"), kPlace + "Caf%C3%A9"),
      accepted("controls and the other unsafe bytes",
               urlBody(kPlace + R"(a\tb\nc\u007f<>`{}|^)"),
               kPlace + "a%09b%0Ac%7F%3C%3E%60%7B%7D%7C%5E"),
      accepted("tab between dots is no dot segment", urlBody(kPlace + R"(.\t./x)"),
               kPlace + ".%09./x"),

      // The allowed prefix, byte for byte.
      refused("http", urlBody("http://www.google.com/maps/place/X"), bad, kNotAllowed),
      refused("scheme in capitals", urlBody("HTTPS://www.google.com/maps/place/X"), bad,
              kNotAllowed),
      refused("host in capitals", urlBody("https://WWW.GOOGLE.COM/maps/place/X"), bad,
              kNotAllowed),
      refused("another host", urlBody("https://maps.google.com/maps/place/X"), bad, kNotAllowed),
      refused("host as a prefix", urlBody("https://www.google.com.example.org/maps/place/"), bad,
              kNotAllowed),
      refused("port after the host", urlBody("https://www.google.com:443/maps/place/X"), bad,
              kNotAllowed),
      refused("search path", urlBody("https://www.google.com/maps/search/X"), bad, kNotAllowed),
      refused("no closing slash", urlBody("https://www.google.com/maps/place"), bad, kNotAllowed),
      refused("leading space", urlBody(" " + kPlace + "X"), bad, kNotAllowed),
      refused("empty object", "{}", bad, kNotAllowed),
      refused("other member only", R"({"link":")" + kPlace + R"(X"})", bad, kNotAllowed),
      refused("body null", "null", bad, kNotAllowed),
      refused("url null", R"({"url":null})", bad, kNotAllowed),
      refused("url empty", R"({"url":""})", bad, kNotAllowed),

      // Paths that a browser would resolve out of the place pages.
      refused("dot-dot to the redirector", urlBody(kPlace + "../../url?q=https://example.org"),
              bad, kNotAllowed),
      refused("single dot", urlBody(kPlace + "./x"), bad, kNotAllowed),
      refused("trailing dot-dot", urlBody(kPlace + "x/.."), bad, kNotAllowed),
      refused("trailing dot", urlBody(kPlace + "x/."), bad, kNotAllowed),
      refused("dot-dot before query", urlBody(kPlace + "x/..?q=1"), bad, kNotAllowed),
      refused("dot-dot before fragment", urlBody(kPlace + "x/..#f"), bad, kNotAllowed),
      refused("encoded dot-dot", urlBody(kPlace + "%2e%2e/url"), bad, kNotAllowed),
      refused("encoded dot-dot, upper case", urlBody(kPlace + "%2E%2E/url"), bad, kNotAllowed),
      refused("half-encoded dot-dot", urlBody(kPlace + ".%2E/url"), bad, kNotAllowed),
      refused("half-encoded dot-dot, other half", urlBody(kPlace + "%2e./url"), bad, kNotAllowed),
      refused("encoded single dot", urlBody(kPlace + "%2e/x"), bad, kNotAllowed),
      refused("dot-dot by JSON escape", urlBody(kPlace + R"(\u002e\u002e/url)"), bad, kNotAllowed),
      refused("encoded slash after dot-dot", urlBody(kPlace + "..%2F..%2Furl"), bad, kNotAllowed),
      refused("backslash", urlBody(kPlace + R"(x\\..\\..\\url)"), bad, kNotAllowed),
      refused("lone backslash", urlBody(kPlace + R"(a\\b)"), bad, kNotAllowed),
      refused("encoded backslash", urlBody(kPlace + "a%5Cb"), bad, kNotAllowed),

      // The shell takes no URL longer than 2,048 characters, counted as sent.
      accepted("2,048 characters", urlBody(kPlace + std::string(2048 - kPlace.size(), 'a')),
               kPlace + std::string(2048 - kPlace.size(), 'a')),
      refused("2,049 characters", urlBody(kPlace + std::string(2049 - kPlace.size(), 'a')), bad,
              kNotAllowed),
      refused("2,048 characters that encoding lengthens",
              urlBody(kPlace + std::string(2047 - kPlace.size(), 'a') + " "), bad, kNotAllowed),
      refused("16 KiB", urlBody(kPlace + std::string(16000, 'a')), bad, kNotAllowed),

      // Not the record.
      refused("url a number", R"({"url":1})", bad, kInvalidJson),
      refused("url a boolean", R"({"url":true})", bad, kInvalidJson),
      refused("url an array", R"({"url":[")" + kPlace + R"("]})", bad, kInvalidJson),
      refused("url an object", R"({"url":{}})", bad, kInvalidJson),
      refused("matching non-text after text", R"({"url":")" + kPlace + R"(X","URL":0})", bad,
              kInvalidJson),
      refused("array body", "[]", bad, kInvalidJson),
      refused("text body", R"(")" + kPlace + R"(")", bad, kInvalidJson),
      refused("number body", "1", bad, kInvalidJson),
      refused("empty body", "", bad, kInvalidJson),
      refused("white space body", " \r\n\t", bad, kInvalidJson),
      refused("trailing garbage", urlBody(kPlace) + " x", bad, kInvalidJson),
      refused("truncated", R"({"url":")" + kPlace, bad, kInvalidJson),

      // No opener can take U+0000, and encoding it would open another URL.
      refused("U+0000", urlBody(kPlace + R"(a\u0000b)"), failed, kCannotOpen),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOpener recorder;
    const http::Response response = openURLHandler(recorder.opener())(post(c.body));
    if (c.opened) {
      expectOk(response);
      EXPECT_EQ(recorder.opened, std::vector<std::string>{*c.opened});
    } else {
      expectError(response, c.status, c.message);
      EXPECT_TRUE(recorder.opened.empty());
    }
  }
}

TEST(OpenURLTest, FailingOpenerIsA500WithAFixedText) {
  RecordingOpener recorder;
  recorder.fail = true;
  const http::Response response = openURLHandler(recorder.opener())(post(urlBody(kPlace + "X")));
  expectError(response, http::Status::internal_server_error, kCannotOpen);
  EXPECT_EQ(recorder.opened, std::vector<std::string>{kPlace + "X"});
}

TEST(OpenURLTest, UnreadableBodyIsInvalidBody) {
  RecordingOpener recorder;
  http::Request request = post(urlBody(kPlace + "X"));
  request.bodyError = true;
  expectError(openURLHandler(recorder.opener())(request), http::Status::bad_request,
              R"({"error":"invalid body"})");
  EXPECT_TRUE(recorder.opened.empty());
}

TEST(OpenURLTest, OnlyTheFirst16384BytesAreDecoded) {
  ASSERT_EQ(kOpenURLBodyLimit, 16384u);
  // The URL itself may not be that long: another member fills the body.
  const std::string head = R"({"pad":")";
  const std::string tail = R"(","url":")" + kPlace + R"(X"})";
  const std::string pad(kOpenURLBodyLimit - head.size() - tail.size(), 'a');
  const std::string full = head + pad + tail;
  ASSERT_EQ(full.size(), kOpenURLBodyLimit);

  {
    SCOPED_TRACE("a document of exactly the limit, then bytes never examined");
    RecordingOpener recorder;
    expectOk(openURLHandler(recorder.opener())(post(full + "garbage that is not JSON")));
    EXPECT_EQ(recorder.opened, std::vector<std::string>{kPlace + "X"});
  }
  {
    SCOPED_TRACE("a document that ends one byte past the limit");
    RecordingOpener recorder;
    const std::string longer = head + pad + "b" + tail;
    expectError(openURLHandler(recorder.opener())(post(longer)), http::Status::bad_request,
                kInvalidJson);
    EXPECT_TRUE(recorder.opened.empty());
  }
}

TEST(OpenURLTest, OtherMethodsAreRefusedAndNothingIsOpened) {
  for (const char* method : {"GET", "HEAD", "post", "PUT", "PATCH", "OPTIONS"}) {
    SCOPED_TRACE(method);
    RecordingOpener recorder;
    http::Request request = post(urlBody(kPlace + "X"));
    request.method = boost::beast::http::string_to_verb(method);
    request.methodText = method;
    const http::Response response = openURLHandler(recorder.opener())(request);
    EXPECT_EQ(response.status, http::Status::method_not_allowed);
    EXPECT_EQ(response.headers[http::Field::content_type], http::kJsonContentType);
    EXPECT_EQ(response.headers.count(http::Field::allow), 0u);
    EXPECT_EQ(bodyText(response), R"({"error":"method not allowed"})");
    EXPECT_TRUE(recorder.opened.empty());
  }
}

TEST(OpenURLTest, OnTheWire) {
  // The opener runs on the server's blocking pool.
  std::mutex mutex;
  std::vector<std::string> opened;
  const URLOpener opener = [&](std::string_view url) -> base::Status {
    const std::lock_guard lock(mutex);
    opened.emplace_back(url);
    return {};
  };
  const testing::TestServer server(
      http::RouteTable({http::Route{"/api/open-url", openURLHandler(opener), kOpenURLBodyLimit,
                                    http::Work::blocking}}));

  {
    SCOPED_TRACE("a body past the limit: its first 16,384 bytes are the document");
    std::string body = urlBody(kPlace + "Tour Eiffel");
    body.resize(kOpenURLBodyLimit, ' ');
    body += "} not JSON";
    const testing::WireResponse response =
        testing::request(server, "POST", "/api/open-url", {}, body);
    EXPECT_EQ(response.status, 200u);
    EXPECT_EQ(response.header("content-type"), http::kJsonContentType);
    EXPECT_EQ(response.body, R"({"ok":true})");
    const std::lock_guard lock(mutex);
    EXPECT_EQ(opened, std::vector<std::string>{kPlace + "Tour%20Eiffel"});
  }
  {
    SCOPED_TRACE("an error reply");
    const std::string body = urlBody(kPlace + "../../url?q=https://example.org");
    const testing::WireResponse response =
        testing::request(server, "POST", "/api/open-url", {}, body);
    EXPECT_EQ(response.status, 400u);
    EXPECT_EQ(response.header("content-type"), http::kTextContentType);
    EXPECT_EQ(response.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(response.body, std::string(kNotAllowed) + "\n");
  }
  {
    SCOPED_TRACE("a refused method");
    const testing::WireResponse response = testing::request(server, "GET", "/api/open-url");
    EXPECT_EQ(response.status, 405u);
    EXPECT_EQ(response.header("content-type"), http::kJsonContentType);
    EXPECT_FALSE(response.has("allow"));
    EXPECT_EQ(response.body, R"({"error":"method not allowed"})");
  }
  const std::lock_guard lock(mutex);
  EXPECT_EQ(opened.size(), 1u);
}

TEST(OpenURLTest, PlatformOpenerRefusesU0000WithoutStartingAnything) {
  EXPECT_FALSE(openURLInBrowser(kPlace + std::string("a\0b", 3)));
}

// The window's links take the handler's way: what it would hand the
// opener, or nothing.
TEST(OpenURLTest, OpenablePlaceURLIsWhatTheHandlerWouldOpen) {
  const std::string place(kAllowedURLPrefix);
  struct Openable {
    std::string url;
    std::optional<std::string> opened;
  };
  const Openable cases[] = {
      {place + "Oslo", place + "Oslo"},
      {place + "S\xc3\xa3o Paulo", place + "S%C3%A3o%20Paulo"},
      {"https://example.com/", std::nullopt},
      {"https://www.google.com/maps/search/Oslo", std::nullopt},
      {place + "..%2F..%2Furl?q=x", std::nullopt},
      {place + std::string("a\0b", 3), std::nullopt},
      {place + std::string(kMaxOpenedURLLength - place.size(), 'a'),
       place + std::string(kMaxOpenedURLLength - place.size(), 'a')},
      {place + std::string(kMaxOpenedURLLength - place.size() + 1, 'a'), std::nullopt},
  };
  for (const Openable& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 80));
    EXPECT_EQ(openablePlaceURL(c.url), c.opened);
  }
}

}  // namespace
}  // namespace zentavo::services
