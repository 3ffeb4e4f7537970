#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "tests/support/child_process.h"

extern char** environ;

namespace zentavo::testing {

struct ChildProcess::Native {
  pid_t pid = -1;
  bool ended = false;
};

std::filesystem::path siblingProgram(std::string_view name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments)
    : native_(std::make_unique<Native>()) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // posix_spawn rather than fork: the test program has threads.
  const int error = ::posix_spawn(&native_->pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    throw std::system_error(error, std::generic_category(), "posix_spawn " + program.string());
  }
}

ChildProcess::~ChildProcess() {
  if (!native_->ended) kill();
}

void ChildProcess::kill() {
  if (native_->ended) return;
  ::kill(native_->pid, SIGKILL);
  int status = 0;
  while (::waitpid(native_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  native_->ended = true;
}

bool ChildProcess::running() {
  if (native_->ended) return false;
  int status = 0;
  if (::waitpid(native_->pid, &status, WNOHANG) == native_->pid) native_->ended = true;
  return !native_->ended;
}

}  // namespace zentavo::testing
