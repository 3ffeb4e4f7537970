/*
 * Fills a buffer from getrandom, looping until it is full or an error other than an interruption
 * occurs.
 */
#include "os/random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace zentavo::os {

base::Status fillRandom(std::span<unsigned char> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(
          base::Error::system(std::error_code(errno, std::system_category()), "getrandom"));
    }
    // A call may deliver fewer bytes than asked; the next one continues after them.
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace zentavo::os
