// The queue behind the window shell's dispatch: any thread pushes, the
// window's thread pops, one task at a time, in the order of pushing.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace zentavo::window {

class TaskQueue {
 public:
  // True when the queue was empty before: the window's thread may not know
  // of any task yet, and must be woken for this one.
  bool push(std::function<void()> task);

  // The oldest task, or nullopt when the queue is empty. The task is run by
  // the caller outside the lock, so a task may push further tasks.
  std::optional<std::function<void()>> pop();

  // Runs every task, including those pushed by tasks while it runs.
  void drain();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace zentavo::window
