/*
 * Breaks a time into local calendar fields, without localtime's shared static buffer.
 */
#include <ctime>

#include "common/log.h"

namespace zentavo {

std::tm localTime(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  return tm;
}

}  // namespace zentavo
