#include "window/task_queue.h"

#include <utility>

namespace zentavo::window {

bool TaskQueue::push(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  return tasks_.size() == 1;
}

std::optional<std::function<void()>> TaskQueue::pop() {
  const std::lock_guard lock(mutex_);
  if (tasks_.empty()) return std::nullopt;
  auto task = std::move(tasks_.front());
  tasks_.pop_front();
  return task;
}

void TaskQueue::drain() {
  while (auto task = pop()) {
    if (*task) (*task)();
  }
}

}  // namespace zentavo::window
