#include "http/date.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace zentavo::http {

std::string formatHttpDate(std::int64_t seconds) {
  static constexpr std::array<const char*, 7> kDays = {"Thu", "Fri", "Sat", "Sun",
                                                       "Mon", "Tue", "Wed"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::int64_t weekday = ((days % 7) + 7) % 7;  // 1970-01-01 was a Thursday

  // Days since the epoch to year/month/day (the proleptic Gregorian
  // calendar, in eras of 400 years that start on 1 March).
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  char text[40];
  const int n = std::snprintf(text, sizeof text, "%s, %02d %s %04lld %02d:%02d:%02d GMT",
                              kDays[static_cast<std::size_t>(weekday)], static_cast<int>(day),
                              kMonths[static_cast<std::size_t>(month - 1)],
                              static_cast<long long>(year), static_cast<int>(rest / 3600),
                              static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string_view currentHttpDate() {
  // Trivially destructible on purpose: MinGW's emulated TLS may free a
  // thread's storage before running its thread_local destructors, so a
  // cached std::string would be freed twice when a thread ends.
  struct Cache {
    std::time_t second = -1;
    std::size_t size = 0;
    std::array<char, 40> text{};
  };
  thread_local Cache cache;
  const std::time_t now = std::time(nullptr);
  if (now != cache.second) {
    const std::string text = formatHttpDate(static_cast<std::int64_t>(now));
    cache.size = std::min(text.size(), cache.text.size());
    std::copy_n(text.data(), cache.size, cache.text.data());
    cache.second = now;
  }
  return {cache.text.data(), cache.size};
}

}  // namespace zentavo::http
