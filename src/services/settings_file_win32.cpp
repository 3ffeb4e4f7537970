#include <windows.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "services/settings_file.h"

namespace zentavo::services {

namespace {

// A refusal of the file system is spelled as on POSIX, so that callers tell
// it from other failures alike on both (cannotBeReplaced in settings.h).
std::error_code lastError() {
  const DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
    return std::make_error_code(std::errc::permission_denied);
  }
  return std::error_code(static_cast<int>(error), std::system_category());
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// Virus scanners, indexers and backup tools open files for a moment
// without sharing them; such an error clears by itself.
constexpr auto kBusyRetryTime = std::chrono::seconds(2);
constexpr auto kBusyRetryStep = std::chrono::milliseconds(5);

template <class Attempt>
bool retryWhileBusy(Attempt attempt, bool accessDeniedIsBusy) {
  const auto deadline = std::chrono::steady_clock::now() + kBusyRetryTime;
  for (;;) {
    if (attempt()) return true;
    const DWORD error = ::GetLastError();
    const bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                      (accessDeniedIsBusy && error == ERROR_ACCESS_DENIED);
    if (!busy || std::chrono::steady_clock::now() >= deadline) {
      ::SetLastError(error);
      return false;
    }
    std::this_thread::sleep_for(kBusyRetryStep);
  }
}

}  // namespace

base::Result<std::optional<std::string>> readSettingsFile(const std::filesystem::path& path) {
  HANDLE raw = INVALID_HANDLE_VALUE;
  const bool opened = retryWhileBusy(
      [&] {
        raw = ::CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return raw != INVALID_HANDLE_VALUE;
      },
      false);
  if (!opened) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_BAD_NETPATH) {
      return std::optional<std::string>();
    }
    return std::unexpected(base::Error::system(lastError(), "open settings"));
  }
  Handle file(raw);
  std::string bytes;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  char buffer[16384];
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
      return std::unexpected(base::Error::system(lastError(), "read settings"));
    }
    if (count == 0) break;
    bytes.append(buffer, count);
  }
  return std::optional<std::string>(std::move(bytes));
}

base::Status writeNewFile(const std::filesystem::path& path, std::string_view bytes) {
  Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      return std::unexpected(
          base::Error::system(std::make_error_code(std::errc::file_exists), "create"));
    }
    return std::unexpected(base::Error::system(lastError(), "create"));
  }
  base::Status done;
  while (done && !bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
      done = std::unexpected(base::Error::system(lastError(), "write"));
    }
    bytes.remove_prefix(written);
  }
  if (done && !::FlushFileBuffers(file.get())) {
    done = std::unexpected(base::Error::system(lastError(), "flush"));
  }
  // An open file cannot be deleted: close first, then remove what failed.
  if (!file.close() && done) done = std::unexpected(base::Error::system(lastError(), "close"));
  if (!done) ::DeleteFileW(path.c_str());
  return done;
}

namespace {

bool isReadOnly(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

base::Error readOnlyError() {
  return base::Error::system(std::make_error_code(std::errc::permission_denied),
                             "settings file is read-only");
}

}  // namespace

base::Result<PendingSettingsFile> PendingSettingsFile::prepare(const std::filesystem::path& path,
                                                               std::string_view bytes) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (isReadOnly(attributes)) return std::unexpected(readOnlyError());
  // MoveFileExW answers "access denied" for a folder too, which no retry
  // would clear.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::unexpected(base::Error::system(std::make_error_code(std::errc::is_a_directory),
                                               "settings path is a folder"));
  }

  std::filesystem::path temporary = temporaryPath(path, ::GetCurrentProcessId());
  if (auto written = writeNewFile(temporary, bytes); !written) {
    return std::unexpected(written.error());
  }
  PendingSettingsFile pending(std::move(temporary), path);
  return pending;
}

base::Status PendingSettingsFile::commit() {
  // Made read-only while this save was written: MoveFileExW would answer
  // "access denied" only after the retries for a busy file.
  if (isReadOnly(::GetFileAttributesW(target_.c_str()))) return std::unexpected(readOnlyError());
  const bool moved = retryWhileBusy(
      [&] {
        return ::MoveFileExW(temporary_.c_str(), target_.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      },
      true);
  if (!moved) return std::unexpected(base::Error::system(lastError(), "replace settings"));
  temporary_.clear();
  return {};
}

}  // namespace zentavo::services
