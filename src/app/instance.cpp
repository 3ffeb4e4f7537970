#include "app/instance.h"

#include <utility>

#include "base/text.h"

namespace zentavo::app {

std::uint64_t fnv1a64(std::string_view bytes) {
  constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t hash = kOffsetBasis;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kPrime;
  }
  return hash;
}

std::string instanceName(std::string_view settingsKey) {
  std::string name = "zentavo-";
  const std::uint64_t hash = fnv1a64(settingsKey);
  for (int shift = 56; shift >= 0; shift -= 8) {
    base::appendHex(name, static_cast<unsigned char>(hash >> shift), base::HexCase::lower);
  }
  return name;
}

// The handler runs under the lock, so that close, by taking it, waits for
// a handler that is running.
bool FrontRequests::request() {
  const std::lock_guard lock(mutex_);
  if (closed_) return false;
  if (bringToFront_) {
    bringToFront_();
  } else {
    pending_ = true;  // several early starts make one request
  }
  return true;
}

void FrontRequests::open(std::function<void()> bringToFront) {
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  bringToFront_ = std::move(bringToFront);
  if (pending_ && bringToFront_) {
    pending_ = false;
    bringToFront_();
  }
}

void FrontRequests::close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
  pending_ = false;
  bringToFront_ = nullptr;
}

}  // namespace zentavo::app
