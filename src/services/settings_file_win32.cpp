#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "services/settings_file.h"

namespace zentavo::services {

namespace {

std::error_code lastError() {
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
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

std::filesystem::path temporaryPath(const std::filesystem::path& target) {
  static std::atomic<unsigned long> counter{0};
  std::wstring name = L".";
  name += target.filename().wstring();
  name += L'.';
  name += std::to_wstring(::GetCurrentProcessId());
  name += L'.';
  name += std::to_wstring(counter.fetch_add(1, std::memory_order_relaxed));
  name += L".tmp";
  return target.parent_path() / name;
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

  std::filesystem::path temporary = temporaryPath(path);
  Handle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return std::unexpected(base::Error::system(lastError(), "create temporary file"));
  }
  // From here on the destructor of `pending` removes the file on every
  // failure; it runs before the handle's, and an open file cannot be
  // deleted, so failures close the handle first.
  PendingSettingsFile pending(std::move(temporary), path);
  auto fail = [&file](std::string_view what) {
    base::Error error = base::Error::system(lastError(), what);
    if (file.valid()) file.close();
    return std::unexpected(std::move(error));
  };
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return fail("write");
    bytes.remove_prefix(written);
  }
  if (!::FlushFileBuffers(file.get())) return fail("flush");
  if (!file.close()) return std::unexpected(base::Error::system(lastError(), "close"));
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
