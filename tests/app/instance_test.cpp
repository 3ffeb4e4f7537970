#include "app/instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace zentavo::app {
namespace {

using testing::TempFolder;

TEST(InstanceName, IsTheFnv1aHashOfTheKeyInHex) {
  struct Case {
    std::string_view bytes;
    std::uint64_t hash;
  };
  // The published FNV-1a test vectors.
  const std::vector<Case> cases = {
      {"", 0xcbf29ce484222325ULL},
      {"a", 0xaf63dc4c8601ec8cULL},
      {"foobar", 0x85944171f73967e8ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bytes));
    EXPECT_EQ(fnv1a64(c.bytes), c.hash);
  }
  EXPECT_EQ(instanceName(""), "zentavo-cbf29ce484222325");
  EXPECT_EQ(instanceName("foobar"), "zentavo-85944171f73967e8");
  // Every byte counts, a NUL too.
  EXPECT_NE(instanceName(std::string_view("a\0b", 3)), instanceName(std::string_view("a\0c", 3)));
}

TEST(InstanceKey, SpellingsOfOneFolderMeet) {
  TempFolder root;
  const fs::path app = root.folder(u8"app");
  root.folder(u8"other");
  root.folder(u8"app/web");
  const std::string key = instanceKey(app / "settings.json");
  struct Case {
    const char* name;
    fs::path settings;
    bool same;
  };
  const std::vector<Case> cases = {
      {"the same path", app / "settings.json", true},
      {"through a dot", app / "." / "settings.json", true},
      {"through a subfolder and back", app / "web" / ".." / "settings.json", true},
      {"through the parent", app / ".." / "app" / "settings.json", true},
      {"another folder", root.path() / "other" / "settings.json", false},
      {"a folder inside", app / "web" / "settings.json", false},
      {"a folder that does not exist", root.path() / "gone" / "settings.json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(instanceKey(c.settings) == key, c.same) << instanceKey(c.settings) << " vs " << key;
  }
}

// The requests' life, as a sequence of steps and what each observes.
enum class Step { request, open, close };

TEST(FrontRequests, KeepsAnEarlyRequestAndNoneAfterClose) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int shown;                        // handler calls at the end
    std::vector<bool> requestsTaken;  // request()'s answers, in order
  };
  const std::vector<Case> cases = {
      {"a request waits for open", {Step::request, Step::open}, 1, {true}},
      {"early requests make one", {Step::request, Step::request, Step::open}, 1, {true, true}},
      {"each request once open", {Step::open, Step::request, Step::request}, 2, {true, true}},
      {"none before open", {Step::request}, 0, {true}},
      {"close refuses", {Step::open, Step::close, Step::request}, 0, {false}},
      {"close drops a kept request", {Step::request, Step::close, Step::open}, 0, {true}},
      {"open after close runs nothing", {Step::close, Step::open, Step::request}, 0, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrontRequests requests;
    int shown = 0;
    std::vector<bool> taken;
    for (const Step step : c.steps) {
      switch (step) {
        case Step::request:
          taken.push_back(requests.request());
          break;
        case Step::open:
          requests.open([&shown] { ++shown; });
          break;
        case Step::close:
          requests.close();
          break;
      }
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(taken, c.requestsTaken);
  }
}

// Counts the calls of a claim's handler, which come on the claim's thread.
class Calls {
 public:
  std::function<void()> handler() {
    return [this] {
      const std::lock_guard lock(mutex_);
      ++count_;
      changed_.notify_all();
    };
  }
  // Waits for `n` calls; a generous bound, only so that a fault cannot hang.
  bool reach(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return count_ >= n; });
  }
  int count() {
    const std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A later start, on a thread of its own: on Windows the mutex belongs to
// the thread that claimed it, and would be granted again to that thread.
base::Result<std::optional<InstanceClaim>> startAgain(const fs::path& settings) {
  base::Result<std::optional<InstanceClaim>> result =
      std::unexpected(base::Error::plain("not run"));
  std::thread([&] { result = claimInstance(settings); }).join();
  return result;
}

TEST(ClaimInstance, OneClaimPerFolderAndLaterStartsAskForTheWindow) {
  TempFolder root;
  const fs::path settings = root.folder(u8"app") / "settings.json";
  auto first = claimInstance(settings);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(first->has_value());

  // Before the first copy has a window: the request is kept for it.
  auto early = startAgain(settings);
  ASSERT_TRUE(early) << early.error().message;
  EXPECT_FALSE(early->has_value());
  Calls calls;
  (*first)->answer(calls.handler());
  ASSERT_TRUE(calls.reach(1));

  // Each start once the window is there, also by another spelling. (Starts
  // close together may make one request on Windows, whose event is set
  // once for both: so each waits for its own.)
  int expected = 1;
  for (const fs::path& again : {settings, root.path() / "app" / "." / "settings.json"}) {
    auto later = startAgain(again);
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_FALSE(later->has_value());
    ASSERT_TRUE(calls.reach(++expected));
  }

  // Another folder is claimed beside it.
  auto other = startAgain(root.folder(u8"other") / "settings.json");
  ASSERT_TRUE(other) << other.error().message;
  EXPECT_TRUE(other->has_value());
  EXPECT_EQ(calls.count(), 3);
}

TEST(ClaimInstance, TwoStartsAtOnceMakeOneClaim) {
  TempFolder root;
  const fs::path settings = root.folder(u8"app") / "settings.json";
  constexpr std::size_t kStarts = 8;
  std::vector<base::Result<std::optional<InstanceClaim>>> results(
      kStarts, std::unexpected(base::Error::plain("not run")));
  {
    // Each start keeps its thread until all are done: a Windows mutex is
    // owned by a thread, and released when it ends.
    std::latch done(kStarts);
    std::vector<std::jthread> starts;
    for (std::size_t i = 0; i < kStarts; ++i) {
      starts.emplace_back([&, i] {
        results[i] = claimInstance(settings);
        done.arrive_and_wait();
      });
    }
  }
  int claims = 0;
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error().message;
    if (result->has_value()) ++claims;
  }
  EXPECT_EQ(claims, 1);
}

// The claim of a process that is killed goes with it: the next start is
// the first copy again.
TEST(ClaimInstance, AKilledFirstCopyLeavesNoClaim) {
  TempFolder root;
  const fs::path settings = root.folder(u8"app") / "settings.json";
  const fs::path claimed = root.path() / "claimed";
  testing::ChildProcess child(testing::siblingProgram("instance_child"),
                              {settings.string(), claimed.string()});
  for (int i = 0; i < 3000 && !fs::exists(claimed); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(claimed)) << "the child did not claim the folder";

  auto asked = startAgain(settings);
  ASSERT_TRUE(asked) << asked.error().message;
  EXPECT_FALSE(asked->has_value());

  child.kill();
  auto after = startAgain(settings);
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_TRUE(after->has_value());
}

}  // namespace
}  // namespace zentavo::app
