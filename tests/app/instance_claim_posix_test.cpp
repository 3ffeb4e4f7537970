// The claim against another account of the same computer, which runs as an
// unprivileged user (a forked child that drops to nobody's uid), and the
// checks on the folder that holds the claim. CI runs as root, which these
// tests need to become another user; they fail rather than skip without it.

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "app/instance.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace zentavo::app {
namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

// Sets an environment variable for one scope, or unsets it (nullptr).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// A folder that any user may create entries in, as /tmp is.
fs::path sharedFolder(const testing::TempFolder& root) {
  const fs::path shared = root.folder(u8"shared");
  ::chmod(root.path().c_str(), 01777);
  ::chmod(shared.c_str(), 01777);
  return shared;
}

// Listens on `path` (a file name, or the abstract name after a leading
// '@'), and fills the backlog with its own connections. Async-signal-safe
// calls only: it runs in a forked child.
void squat(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (path[0] == '@') address.sun_path[0] = '\0';
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0) return;
  ::listen(listener, 0);
  for (int i = 0; i < 64; ++i) {
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), length);
  }
}

// Another account's process, which has made `folders` (its own, open to
// all) and listens on `sockets` before the real user starts; killed at the
// end of its scope.
class OtherUser {
 public:
  OtherUser(std::vector<std::string> folders, std::vector<std::string> sockets) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
          ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) {
        ::_exit(3);
      }
      for (const std::string& folder : folders) {
        ::mkdir(folder.c_str(), 0777);
        ::chmod(folder.c_str(), 0777);
      }
      for (const std::string& socket : sockets) squat(socket);
      (void)!::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ready_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~OtherUser() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

base::Result<std::optional<InstanceClaim>> startAgain(const fs::path& settings) {
  base::Result<std::optional<InstanceClaim>> result =
      std::unexpected(base::Error::plain("not run"));
  std::thread([&] { result = claimInstance(settings); }).join();
  return result;
}

// Counts the first copy's front requests.
struct Shown {
  std::atomic<int> count{0};
  bool reach(int n) {
    for (int i = 0; i < 3000 && count < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return count >= n;
  }
};

// The user's runtime folder is closed to the other account: whatever it
// binds or fills (the old abstract name, the name in the runtime folder, a
// socket in its own folder), the second start finds the first at once.
TEST(ClaimInstanceOtherUser, SquattingNamesDoesNotSplitTheFolder) {
  ASSERT_EQ(::geteuid(), 0u) << "becoming another user needs root";
  testing::TempFolder root;
  const fs::path runtime = root.folder(u8"runtime");
  ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
  const ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.c_str());
  const fs::path settings = root.folder(u8"app") / "settings.json";
  const std::string name = instanceName(instanceKey(settings));
  const fs::path shared = sharedFolder(root);

  const OtherUser squatter({(shared / "zentavo-0").string()},
                           {"@" + name + "-0", (runtime / (name + ".socket")).string(),
                            (shared / "zentavo-0" / (name + ".socket")).string()});
  // The runtime folder is used, not the temporary one the other user made.
  const ScopedEnv tmp("TMPDIR", shared.c_str());
  ASSERT_TRUE(squatter.ready());

  auto first = claimInstance(settings);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(first->has_value());
  Shown shown;
  (*first)->answer([&shown] { ++shown.count; });

  const auto asked = std::chrono::steady_clock::now();
  auto second = startAgain(settings);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_FALSE(second->has_value()) << "a second copy would run on the folder";
  EXPECT_LT(std::chrono::steady_clock::now() - asked, kClaimLimit);
  EXPECT_TRUE(shown.reach(1));
}

// Without a runtime folder, the claim goes to a folder of the user's in the
// temporary folder. Where another account made that first, no claim can be
// made: the start is told so at once, the first start holds the settings
// folder alone, and the second does not start beside it.
TEST(ClaimInstanceOtherUser, ASquattedTemporaryFolderStillLetsOneCopyRun) {
  ASSERT_EQ(::geteuid(), 0u) << "becoming another user needs root";
  testing::TempFolder root;
  const fs::path shared = sharedFolder(root);
  const ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
  const ScopedEnv tmp("TMPDIR", shared.c_str());
  const fs::path settings = root.folder(u8"app") / "settings.json";
  const std::string name = instanceName(instanceKey(settings));
  const OtherUser squatter({(shared / "zentavo-0").string()},
                           {(shared / "zentavo-0" / (name + ".socket")).string()});
  ASSERT_TRUE(squatter.ready());

  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "the first start" : "the second start");
    const auto began = std::chrono::steady_clock::now();
    auto claimed = startAgain(settings);
    EXPECT_LT(std::chrono::steady_clock::now() - began, kClaimLimit);
    ASSERT_FALSE(claimed);
    EXPECT_NE(claimed.error().message.find("belongs to another user"), std::string::npos)
        << claimed.error().message;
    const base::Status alone = holdFolderAlone(settings);
    EXPECT_EQ(alone.has_value(), start == 0) << (alone ? "" : alone.error().message);
  }
}

// The folder that holds the claim is used only when it is a real folder,
// this user's, and closed to everyone else.
TEST(ClaimInstanceFolder, OnlyAPrivateRuntimeFolderHoldsTheClaim) {
  ASSERT_EQ(::geteuid(), 0u) << "a folder of another user needs root";
  testing::TempFolder root;
  const fs::path good = root.folder(u8"good");
  ::chmod(good.c_str(), 0700);
  const fs::path open = root.folder(u8"open");
  ::chmod(open.c_str(), 0755);
  const fs::path others = root.folder(u8"others");
  ::chmod(others.c_str(), 0700);
  ASSERT_EQ(::chown(others.c_str(), kOtherUser, kOtherUser), 0);
  fs::create_directory_symlink(good, root.path() / "link");
  struct Case {
    fs::path folder;
    const char* refusal;  // nullptr: claimed
  };
  const Case cases[] = {
      {good, nullptr},
      {open, "is open to other users"},
      {others, "belongs to another user"},
      {root.path() / "link", "is not a folder"},
      {root.path() / "missing", "No such file"},
  };
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    const ScopedEnv xdg("XDG_RUNTIME_DIR", c.folder.c_str());
    const fs::path settings =
        root.path() / ("app" + std::to_string(folder++)) / "settings.json";
    fs::create_directories(settings.parent_path());
    auto claimed = startAgain(settings);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(claimed) << claimed.error().message;
      EXPECT_TRUE(claimed->has_value());
      EXPECT_TRUE(fs::is_socket(c.folder / (instanceName(instanceKey(settings)) + ".socket")));
    } else {
      ASSERT_FALSE(claimed);
      EXPECT_NE(claimed.error().message.find(c.refusal), std::string::npos)
          << claimed.error().message;
    }
  }
}

}  // namespace
}  // namespace zentavo::app
