/*
 * Fills a tm on the caller's stack, so threads share no result.
 */
#include <ctime>

#include "os/log.h"

namespace zentavo::os {

std::tm localTime(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  return tm;
}

}  // namespace zentavo::os
