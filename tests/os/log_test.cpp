#include "os/log.h"

#include <gtest/gtest.h>

#include <regex>

namespace zentavo::os {
namespace {

TEST(LogLine, IsLocalDateTimeSpaceMessageNewline) {
  const std::time_t when = 1700000000;
  const std::tm tm = os::localTime(when);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%04d/%02d/%02d %02d:%02d:%02d hello\n",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  EXPECT_EQ(os::formatLogLine(when, "hello"), expected);
  EXPECT_TRUE(std::regex_match(os::formatLogLine(std::time(nullptr), "x"),
                               std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} x\n)")));
}

}  // namespace
}  // namespace zentavo::os
