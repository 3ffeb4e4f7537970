#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/file.h"

namespace zentavo::os {
namespace {

std::error_code lastError() {
  // ENOTDIR on open means a middle element is a plain file: the callers
  // treat that as "not found", so it keeps its own code.
  return std::error_code(errno, std::generic_category());
}

base::Error systemError(std::string_view context) {
  return base::Error::system(lastError(), context);
}

}  // namespace

struct File::Native {
  int fd = -1;
  FileInfo info;  // from the fstat that open() needs anyway
};

namespace {

FileInfo infoOf(const struct stat& st) {
  FileInfo info;
  info.isDirectory = S_ISDIR(st.st_mode);
  info.size = info.isDirectory ? 0 : static_cast<std::uint64_t>(st.st_size);
  info.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  constexpr std::int64_t kNanos = 1'000'000'000;
  info.version =
      FileVersion{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                  info.size, st.st_mtim.tv_sec * kNanos + st.st_mtim.tv_nsec,
                  st.st_ctim.tv_sec * kNanos + st.st_ctim.tv_nsec};
  return info;
}

}  // namespace

File::File(std::unique_ptr<Native> native) : native_(std::move(native)) {}

File::~File() {
  if (native_ && native_->fd >= 0) ::close(native_->fd);
}

base::Result<std::shared_ptr<File>> File::open(const std::filesystem::path& path) {
  // O_NONBLOCK so that a FIFO cannot hold the caller in open(); it is then
  // refused below, as are devices and sockets.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(systemError("open " + path.string()));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const base::Error error = systemError("stat " + path.string());
    ::close(fd);
    return std::unexpected(error);
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::unexpected(base::Error::system(
        std::make_error_code(std::errc::no_such_file_or_directory), "open " + path.string()));
  }
  auto native = std::make_unique<Native>();
  native->fd = fd;
  native->info = infoOf(st);
  return std::shared_ptr<File>(new File(std::move(native)));
}

namespace {

std::string pathBelow(const std::filesystem::path& root, std::string_view name) {
  // An empty root means the working directory, never the file system's root.
  std::string full = root.empty() ? std::string(".") : root.native();
  if (name != "/") {
    if (!full.empty() && full.back() == '/' && name.starts_with('/')) name.remove_prefix(1);
    full += name;
  }
  return full;
}

}  // namespace

base::Result<std::shared_ptr<File>> File::openBelow(const std::filesystem::path& root,
                                                    std::string_view name) {
  return open(std::filesystem::path(pathBelow(root, name)));
}

base::Result<FileVersion> File::versionBelow(const std::filesystem::path& root,
                                             std::string_view name) {
  const std::string full = pathBelow(root, name);
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0) return std::unexpected(systemError("stat " + full));
  return infoOf(st).version;
}

const FileInfo& File::info() const { return native_->info; }

std::intptr_t File::nativeHandle() const { return native_->fd; }

base::Result<std::size_t> File::readAt(std::uint64_t offset, std::span<char> buffer) const {
  while (true) {
    const ssize_t n =
        ::pread(native_->fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(systemError("read"));
  }
}

base::Result<std::vector<DirEntry>> File::list() const {
  // A descriptor of its own (not a dup, which would share the read
  // position), so that this file stays open and listings never interfere.
  const int fd = ::openat(native_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(systemError("readdir"));
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const base::Error error = systemError("readdir");
    ::close(fd);
    return std::unexpected(error);
  }
  std::vector<DirEntry> entries;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        const base::Error error = systemError("readdir");
        ::closedir(dir);
        return std::unexpected(error);
      }
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isDirectory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st {};
      isDirectory = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({std::string(name), isDirectory});
  }
  ::closedir(dir);
  return entries;
}

}  // namespace zentavo::os
