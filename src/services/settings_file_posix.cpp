#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "services/settings_file.h"

namespace zentavo::services {

namespace {

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// Closes on scope exit unless released.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the error that close() found.
  std::error_code close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return lastError();
    return {};
  }

 private:
  int fd_;
};

base::Status writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(base::Error::system(lastError(), "write"));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// No write bit at all; checked explicitly, because root ignores the bits.
bool isReadOnly(const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

base::Error readOnlyError(const std::filesystem::path& target) {
  return base::Error::system(std::make_error_code(std::errc::permission_denied),
                             target.string() + " is read-only");
}

}  // namespace

base::Status writeNewFile(const std::filesystem::path& path, std::string_view bytes) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.get() < 0)
    return std::unexpected(base::Error::system(lastError(), "create " + path.string()));
  base::Status done = writeAll(fd.get(), bytes);
  if (done && ::fsync(fd.get()) != 0)
    done = std::unexpected(base::Error::system(lastError(), "fsync"));
  if (auto ec = fd.close(); done && ec) done = std::unexpected(base::Error::system(ec, "close"));
  if (!done) ::unlink(path.c_str());
  return done;
}

base::Result<std::optional<std::string>> readSettingsFile(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return std::unexpected(base::Error::system(lastError(), "open " + path.string()));
  }
  std::string bytes;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(base::Error::system(lastError(), "read " + path.string()));
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return std::optional<std::string>(std::move(bytes));
}

base::Result<PendingSettingsFile> PendingSettingsFile::prepare(const std::filesystem::path& path,
                                                               std::string_view bytes) {
  std::filesystem::path target = path;
  struct stat linkInfo {};
  if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    // rename() would replace the link itself with a plain file.
    std::error_code ec;
    target = std::filesystem::canonical(path, ec);
    if (ec) return std::unexpected(base::Error::system(ec, "resolve " + path.string()));
  }

  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) {
    return std::unexpected(base::Error::system(lastError(), "stat " + target.string()));
  }
  if (exists && S_ISDIR(old.st_mode)) {
    return std::unexpected(
        base::Error::system(std::make_error_code(std::errc::is_a_directory), target.string()));
  }
  if (exists && isReadOnly(old)) return std::unexpected(readOnlyError(target));

  std::filesystem::path temporary = temporaryPath(target, static_cast<unsigned long>(::getpid()));
  if (auto written = writeNewFile(temporary, bytes); !written) {
    return std::unexpected(written.error());
  }
  // From here on the destructor removes the file on every failure.
  PendingSettingsFile pending(temporary, std::move(target));
  if (exists) {
    // The replacement takes the place of the old file, so it takes its
    // permissions and, where allowed (as root), its owner. Failing to copy
    // the owner is harmless; the document itself is what matters.
    if (::chmod(temporary.c_str(), old.st_mode & 07777) != 0) {
      return std::unexpected(base::Error::system(lastError(), "chmod"));
    }
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::chown(temporary.c_str(), old.st_uid, old.st_gid);
    }
  }
  return pending;
}

base::Status PendingSettingsFile::commit() {
  // The user may have made the file read-only while this save was written.
  // Replacing it then would undo that with the permissions copied at
  // prepare, and every later save would go through. Commits run one at a
  // time, so the state seen here is the one the rename replaces.
  struct stat now {};
  if (::stat(target_.c_str(), &now) == 0) {
    if (isReadOnly(now)) return std::unexpected(readOnlyError(target_));
    if (::chmod(temporary_.c_str(), now.st_mode & 07777) != 0) {
      return std::unexpected(base::Error::system(lastError(), "chmod"));
    }
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return std::unexpected(base::Error::system(lastError(), "rename to " + target_.string()));
  }
  temporary_.clear();

  // Makes the rename itself durable. The new document is already in place
  // and is what every reader now sees, so a failure here is not reported as
  // a failed save.
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

}  // namespace zentavo::services
