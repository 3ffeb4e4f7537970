#include "window/page_origin.h"

#include <gtest/gtest.h>

#include <string_view>

namespace zentavo::window {
namespace {

TEST(OriginOf, KeepsSchemeAndAuthorityOnly) {
  struct Case {
    std::string_view url;
    std::string_view origin;
  };
  const Case cases[] = {
      {"http://127.0.0.1:4242/index.html", "http://127.0.0.1:4242"},
      {"http://127.0.0.1:4242/", "http://127.0.0.1:4242"},
      {"http://127.0.0.1:4242", "http://127.0.0.1:4242"},
      {"http://127.0.0.1:4242?x=/y", "http://127.0.0.1:4242"},
      {"http://127.0.0.1:4242#frag", "http://127.0.0.1:4242"},
      {"https://www.google.com/maps/place/x", "https://www.google.com"},
      {"about:blank", ""},
      {"://host/", ""},
      {"http:///path", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(originOf(c.url), c.origin);
  }
}

TEST(SameOrigin, PortAndHostMatterCaseDoesNot) {
  EXPECT_TRUE(sameOrigin("http://127.0.0.1:4242/index.html", "http://127.0.0.1:4242/"));
  EXPECT_TRUE(sameOrigin("HTTP://LocalHost:80/a", "http://localhost:80/b"));
  EXPECT_FALSE(sameOrigin("http://127.0.0.1:4242/", "http://127.0.0.1:4243/"));
  EXPECT_FALSE(sameOrigin("http://127.0.0.1:4242/", "https://127.0.0.1:4242/"));
  EXPECT_FALSE(sameOrigin("http://127.0.0.1:4242/", "http://127.0.0.1:42420/"));
  EXPECT_FALSE(sameOrigin("http://127.0.0.1:4242.evil.example/", "http://127.0.0.1:4242/"));
  EXPECT_FALSE(sameOrigin("about:blank", "about:blank"));
}

}  // namespace
}  // namespace zentavo::window

namespace zentavo::window {
namespace {

TEST(ActsOnHost, OnlyTheHostsOwnPageMayAct) {
  const std::string_view page = "http://127.0.0.1:4242/index.html";
  EXPECT_TRUE(actsOnHost("http://127.0.0.1:4242/", page));
  EXPECT_TRUE(actsOnHost("http://127.0.0.1:4242/index.html#mini", page));
  EXPECT_FALSE(actsOnHost("http://127.0.0.1:4243/", page));  // another run's port
  EXPECT_FALSE(actsOnHost("https://www.google.com/maps/place/x", page));
  EXPECT_FALSE(actsOnHost("about:blank", page));
  EXPECT_FALSE(actsOnHost("", page));
  EXPECT_FALSE(actsOnHost("http://127.0.0.1:4242/", ""));  // before navigate
}

}  // namespace
}  // namespace zentavo::window
