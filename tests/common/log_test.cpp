#include "common/log.h"

#include <gtest/gtest.h>

#include <regex>

#include "server/http_date.h"
#include "server/listener.h"

namespace zentavo {
namespace {

TEST(LogLine, IsLocalDateTimeSpaceMessageNewline) {
  const std::time_t when = 1700000000;
  const std::tm tm = localTime(when);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%04d/%02d/%02d %02d:%02d:%02d hello\n",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  EXPECT_EQ(formatLogLine(when, "hello"), expected);
  EXPECT_TRUE(std::regex_match(formatLogLine(std::time(nullptr), "x"),
                               std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} x\n)")));
}

TEST(AcceptBackoff, PrintsDurationsTheWayTheLogLineShowsThem) {
  using std::chrono::milliseconds;
  EXPECT_EQ(http::formatBackoff(milliseconds(5)), "5ms");
  EXPECT_EQ(http::formatBackoff(milliseconds(640)), "640ms");
  EXPECT_EQ(http::formatBackoff(milliseconds(1000)), "1s");
}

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
}  // namespace zentavo
