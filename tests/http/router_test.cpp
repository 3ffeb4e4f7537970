#include "http/router.h"

#include <gtest/gtest.h>

#include "http/reply.h"
#include "http/url.h"
#include "tests/support/handler_calls.h"

namespace zentavo::http {
namespace {

// A handler that answers with its name and the path it was given, so a
// case can tell which entry answered and what the adapter passed on.
Handler echo(std::string name) {
  return [name = std::move(name)](const Request& request) {
    Response response;
    response.body.emplace_back(name + ":" + request.path + "|" + request.rawPath);
    return response;
  };
}

RouteTable testTable() {
  return RouteTable({
      {"/assets/", stripPrefix("/assets/", echo("assets")), 0},
      {"/api/settings", echo("settings"), 65536},
      {"/api/check-online", echo("online"), 0},
      {"/api/open-url", echo("open"), 16384},
      {"/", echo("web"), 0},
  });
}

Request requestFor(std::string_view target, Verb method = Verb::get) {
  auto parsed = parseTarget(target);
  Request request;
  request.method = method;
  request.methodText = std::string(boost::beast::http::to_string(method));
  request.target = std::string(target);
  request.path = parsed->path;
  request.rawPath = parsed->rawPath;
  request.query = parsed->query;
  return request;
}

using testing::bodyOf;

TEST(RouteTable, AnswersOrRedirectsEveryPath) {
  struct Case {
    std::string_view target;
    unsigned status;
    std::string_view expected;  // the Location of a 301, else the body
  };
  const Case cases[] = {
      {"/", 200, "web:/|"},
      {"/index.html", 200, "web:/index.html|"},
      {"/assets", 301, "/assets/"},
      {"/assets?v=2", 301, "/assets/?v=2"},
      {"/assets/", 200, "assets:|"},
      {"/assets/img/a.png", 200, "assets:img/a.png|"},
      {"/assets/a%20b.png", 200, "assets:a b.png|"},
      {"/a//b", 301, "/a/b"},
      {"/a/./b", 301, "/a/b"},
      {"/a/../b?x=1", 301, "/b?x=1"},
      {"/../../etc/passwd", 301, "/etc/passwd"},
      {"/assets/../api/settings", 301, "/api/settings"},
      {"/api/settings", 200, "settings:/api/settings|"},
      {"/api/check-online?x=1", 200, "online:/api/check-online|"},
      {"/api/open-url", 200, "open:/api/open-url|"},
      // Segments compare after decoding, so an escaped letter still names
      // the service...
      {"/api/%73ettings", 200, "settings:/api/settings|/api/%73ettings"},
      // ...but the adapter will not strip a prefix that only decoding makes.
      {"/%61ssets/x", 404, "404 page not found\n"},
      {"/api/settings/", 200, "web:/api/settings/|"},
      {"/api/other", 200, "web:/api/other|"},
      {"/api", 200, "web:/api|"},
      {"/assetsx", 200, "web:/assetsx|"},
      // One segment holding a slash is not two segments.
      {"/assets%2Fx", 200, "web:/assets/x|/assets%2Fx"},
  };
  const RouteTable table = testTable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Response response = table.answer(requestFor(c.target));
    EXPECT_EQ(static_cast<unsigned>(response.status), c.status);
    if (c.status == 301) {
      EXPECT_EQ(response.headers[Field::location], c.expected);
    } else {
      EXPECT_EQ(bodyOf(response), c.expected);
    }
  }
}

TEST(RouteTable, RedirectCarriesHtmlOnlyForGetAndHead) {
  const RouteTable table = testTable();
  const Response get = table.answer(requestFor("/assets", Verb::get));
  EXPECT_EQ(get.headers[Field::content_type], kHtmlContentType);
  EXPECT_EQ(bodyOf(get), "<a href=\"/assets/\">Moved Permanently</a>.\n\n");

  // The connection leaves HEAD's body out, but sends its length.
  const Response head = table.answer(requestFor("/assets", Verb::head));
  EXPECT_EQ(head.headers[Field::content_type], kHtmlContentType);
  EXPECT_EQ(bodyOf(head), bodyOf(get));

  const Response post = table.answer(requestFor("/assets", Verb::post));
  EXPECT_EQ(post.headers.count(Field::content_type), 0u);
  EXPECT_TRUE(post.body.empty());
  EXPECT_EQ(post.headers[Field::location], "/assets/");
}

TEST(RouteTable, EmptyHandlersAreLeftOut) {
  const RouteTable table({{"/api/settings", Handler{}, 0}});
  EXPECT_EQ(table.answer(requestFor("/api/settings")).status, Status::not_found);
}

TEST(CleanPath, ResolvesDotsWithoutClimbingAboveRoot) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "/"},          {"/", "/"},         {"a", "/a"},        {"/a/", "/a/"},
      {"//a///b", "/a/b"}, {"/a/./b/.", "/a/b"}, {"/a/b/..", "/a"}, {"/a/b/../", "/a/"},
      {"/..", "/"},       {"/../a/../..", "/"}, {"/./", "/"},     {"/a/...", "/a/..."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanPath(in), out) << in;
}

TEST(ParseTarget, SplitsPathRawPathAndQuery) {
  struct Case {
    std::string_view target;
    std::string_view path, rawPath, query;
  };
  const Case cases[] = {
      {"/a/b?x=1&y", "/a/b", "", "x=1&y"},
      {"/a%20b", "/a b", "", ""},
      {"/a%2Fb", "/a/b", "/a%2Fb", ""},
      {"/%7Euser", "/~user", "/%7Euser", ""},
      {"http://127.0.0.1:8080/p?q", "/p", "", "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto parsed = parseTarget(c.target);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->path, c.path);
    EXPECT_EQ(parsed->rawPath, c.rawPath);
    EXPECT_EQ(parsed->query, c.query);
  }
  for (const std::string_view bad : {"/a%", "/a%2", "/a%zz", "*", "relative", "ftp://x/"}) {
    EXPECT_FALSE(parseTarget(bad)) << bad;
  }
}

}  // namespace
}  // namespace zentavo::http
