#include "window/task_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zentavo::window {
namespace {

TEST(TaskQueue, PopsInPushOrderAndRunsNothingItself) {
  TaskQueue queue;
  std::vector<int> ran;
  for (int i = 0; i < 5; ++i) queue.push([&ran, i] { ran.push_back(i); });
  EXPECT_TRUE(ran.empty());
  while (auto task = queue.pop()) (*task)();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(queue.pop().has_value());
}

// The consumer is woken only by the push that finds the queue empty, so a
// wrong answer either loses a wake-up or attaches a waker per task.
TEST(TaskQueue, PushTellsWhetherTheQueueWasEmpty) {
  TaskQueue queue;
  EXPECT_TRUE(queue.push([] {}));
  EXPECT_FALSE(queue.push([] {}));
  ASSERT_TRUE(queue.pop().has_value());
  EXPECT_FALSE(queue.push([] {}));
  queue.drain();
  EXPECT_TRUE(queue.push([] {}));
}

TEST(TaskQueue, DrainRunsTasksPushedByTasks) {
  TaskQueue queue;
  std::vector<int> ran;
  queue.push([&] {
    ran.push_back(1);
    queue.push([&] { ran.push_back(3); });
  });
  queue.push([&] { ran.push_back(2); });
  queue.push(nullptr);  // an empty function is skipped, not called
  queue.drain();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(TaskQueue, KeepsEachThreadsOrderUnderConcurrentPushes) {
  TaskQueue queue;
  constexpr std::size_t kThreads = 4;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<int>> seen(kThreads);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&queue, &seen, t] {
        for (int i = 0; i < kPerThread; ++i) queue.push([&seen, t, i] { seen[t].push_back(i); });
      });
    }
  }
  queue.drain();
  for (std::size_t t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][static_cast<std::size_t>(i)], i);
  }
}

}  // namespace
}  // namespace zentavo::window
