#include "os/log.h"

#include <cstdio>

namespace zentavo::os {

std::string formatLogLine(std::time_t when, std::string_view message) {
  const std::tm tm = localTime(when);
  char stamp[32];
  const int n =
      std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", tm.tm_year + 1900,
                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string line(stamp, n > 0 ? static_cast<std::size_t>(n) : 0);
  line += message;
  line += '\n';
  return line;
}

void logLine(std::string_view message) {
  const std::string line = formatLogLine(std::time(nullptr), message);
  // stderr is unbuffered: one fwrite is one write, so a line stays whole.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace zentavo::os
