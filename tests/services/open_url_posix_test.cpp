// The real spawn of xdg-open, with a stand-in xdg-open first on PATH that
// writes down what it received.
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "services/open_url.h"

namespace zentavo::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Prints its pid, its arguments one per line, where its standard output
// points, and whether it received the socket whose descriptor number is in
// ZENTAVO_FAKE_FD.
constexpr const char* kFakeXdgOpen = R"sh(#!/bin/sh
out="$ZENTAVO_FAKE_OUT"
stdout="$(readlink /proc/$$/fd/1)"
{
  echo "pid $$"
  echo "argc $#"
  for a in "$@"; do printf 'arg %s\n' "$a"; done
  echo "stdout $stdout"
  case "$(readlink /proc/$$/fd/$ZENTAVO_FAKE_FD 2>/dev/null)" in
    socket:*) echo "socket inherited" ;;
    *) echo "socket closed" ;;
  esac
} > "$out.part"
mv "$out.part" "$out"
)sh";

class OpenURLPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zentavo-xdg-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    const fs::path fake = dir_ / "xdg-open";
    std::ofstream(fake) << kFakeXdgOpen;
    fs::permissions(fake, fs::perms::owner_all);
    out_ = dir_ / "out";
    const char* path = getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", (dir_.string() + ":" + savedPath_).c_str(), 1);
    setenv("ZENTAVO_FAKE_OUT", out_.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("ZENTAVO_FAKE_OUT");
    unsetenv("ZENTAVO_FAKE_FD");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The stand-in's report, once it has finished writing it.
  std::vector<std::string> report() {
    for (auto waited = 0ms; waited < 10s && !fs::exists(out_); waited += 20ms) {
      std::this_thread::sleep_for(20ms);
    }
    std::vector<std::string> lines;
    std::ifstream in(out_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir_;
  fs::path out_;
  std::string savedPath_;
};

TEST_F(OpenURLPosixTest, SpawnsXdgOpenWithTheURLAsOneArgumentAndReapsIt) {
  // A socket like the server's own, which the browser must not inherit.
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  setenv("ZENTAVO_FAKE_FD", std::to_string(socket).c_str(), 1);

  // Safe URLs never hold these, but nothing here relies on that.
  const std::string url =
      std::string(kAllowedURLPrefix) + "a b;$(touch pwned)`id`'\"|&>x\\ *";
  ASSERT_TRUE(openURLInBrowser(url));
  const std::vector<std::string> lines = report();
  ::close(socket);

  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "argc 1");
  EXPECT_EQ(lines[2], "arg " + url);
  EXPECT_EQ(lines[3], "stdout /dev/null");
  EXPECT_EQ(lines[4], "socket closed");
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));

  // Reaped: once waited for, the pid is gone (a zombie would still answer).
  const pid_t pid = static_cast<pid_t>(std::stol(lines[0].substr(4)));
  bool gone = false;
  for (auto waited = 0ms; waited < 10s && !gone; waited += 20ms) {
    gone = kill(pid, 0) == -1 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(gone);
}

TEST_F(OpenURLPosixTest, MissingXdgOpenIsAnError) {
  setenv("PATH", (dir_ / "empty").c_str(), 1);
  EXPECT_FALSE(openURLInBrowser(std::string(kAllowedURLPrefix) + "X"));
}

}  // namespace
}  // namespace zentavo::services
