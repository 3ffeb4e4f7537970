#include "http/date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>

namespace zentavo::http {
namespace {

TEST(HttpDate, FormatsImfFixdate) {
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {4102444799, "Thu, 31 Dec 2099 23:59:59 GMT"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(http::formatHttpDate(seconds), text);
}

}  // namespace
}  // namespace zentavo::http
