#include "http/work_gate.h"

namespace zentavo::http {

void WorkGate::enter() {
  const std::lock_guard lock(mutex_);
  ++held_;
}

void WorkGate::leave() {
  {
    const std::lock_guard lock(mutex_);
    --held_;
  }
  idle_.notify_all();
}

bool WorkGate::waitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return held_ == 0; });
}

}  // namespace zentavo::http
