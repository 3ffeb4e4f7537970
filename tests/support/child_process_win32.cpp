#include <windows.h>

#include <stdexcept>
#include <system_error>

#include "tests/support/child_process.h"

namespace zentavo::testing {

struct ChildProcess::Native {
  PROCESS_INFORMATION info{};
  bool ended = false;
};

std::filesystem::path siblingProgram(std::string_view name) {
  wchar_t buffer[32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer, 32768);
  std::filesystem::path self(std::wstring(buffer, length));
  return self.parent_path() / (std::string(name) + ".exe");
}

namespace {

// Quoting for the C runtime's argument parser: enough for paths and plain
// words, which is all the tests pass.
void appendQuoted(std::wstring& line, const std::wstring& word) {
  line += L'"';
  for (wchar_t c : word) {
    if (c == L'"') line += L'\\';
    line += c;
  }
  line += L'"';
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments)
    : native_(std::make_unique<Native>()) {
  std::wstring line;
  appendQuoted(line, program.wstring());
  for (const std::string& argument : arguments) {
    line += L' ';
    appendQuoted(line, std::filesystem::path(argument).wstring());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &native_->info)) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "CreateProcessW");
  }
  ::CloseHandle(native_->info.hThread);
}

ChildProcess::~ChildProcess() {
  kill();
  ::CloseHandle(native_->info.hProcess);
}

void ChildProcess::kill() {
  if (native_->ended) return;
  ::TerminateProcess(native_->info.hProcess, 9);
  ::WaitForSingleObject(native_->info.hProcess, INFINITE);
  native_->ended = true;
}

bool ChildProcess::running() {
  if (native_->ended) return false;
  if (::WaitForSingleObject(native_->info.hProcess, 0) == WAIT_OBJECT_0) native_->ended = true;
  return !native_->ended;
}

}  // namespace zentavo::testing
