// Starting a helper program of the tests and killing it without warning,
// as a crash or a power cut would end it. One implementation per platform
// (child_process_posix.cpp, child_process_win32.cpp). Failures throw: this
// is test code.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zentavo::testing {

// A program built into the same folder as the running test program
// (".exe" is added on Windows).
std::filesystem::path siblingProgram(std::string_view name);

class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
  // Kills the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // SIGKILL (TerminateProcess on Windows), then waits until it has ended.
  void kill();
  // True while the child has not ended by itself or been killed.
  bool running();

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

}  // namespace zentavo::testing
