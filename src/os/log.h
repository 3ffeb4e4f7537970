// The host's log line: "YYYY/MM/DD HH:MM:SS message\n" in local time, with
// no prefix, on standard error.
//
// Each line goes out in one write, so lines from the server's connection
// threads never interleave within a line.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace zentavo::os {

// Formats a log line for the given moment; exposed so tests need not race
// the clock.
std::string formatLogLine(std::time_t when, std::string_view message);

void logLine(std::string_view message);

// The local broken-down time of `when`; one definition per platform, since
// the thread-safe call is localtime_r on POSIX and _localtime64 (whose
// result msvcrt keeps per thread) on Windows.
std::tm localTime(std::time_t when);

}  // namespace zentavo::os
