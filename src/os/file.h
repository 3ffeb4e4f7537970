// A read-only open file or folder, and the file-system facts the static
// file handler needs about it. One implementation per platform
// (file_posix.cpp, file_win32.cpp).
//
// Reads are positional, so one open file can back several body parts (the
// parts of a multipart/byteranges reply) and be read from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zentavo::os {

// What tells one state of a file from another without reading it: which
// file it is (device and inode, or volume and file index), its size, and
// its change times in the finest unit the system keeps. Any write, and any
// replacement of the file by another, changes it.
struct FileVersion {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;

  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

struct FileInfo {
  std::uint64_t size = 0;
  bool isDirectory = false;
  // Modification time in seconds since the Unix epoch; 0 when unknown.
  std::int64_t modifiedSeconds = 0;
  FileVersion version;
};

struct DirEntry {
  std::string name;  // UTF-8
  bool isDirectory = false;
};

class File {
 public:
  // Opens a file or a folder for reading. Error codes are mapped so that
  // callers can tell causes apart on both platforms:
  // - std::errc::no_such_file_or_directory: the entry does not exist, or it
  //   is neither a plain file nor a folder (a device, a pipe, a socket:
  //   reading those could block or reach hardware);
  // - std::errc::not_a_directory: an element in the middle of the path is a
  //   plain file;
  // - std::errc::permission_denied: access is denied.
  // Any other failure keeps the system's code.
  static base::Result<std::shared_ptr<File>> open(const std::filesystem::path& path);

  // Opens `name`, a clean slash-separated UTF-8 path such as "/a/b.txt" or
  // "/", below `root`, with the error codes of open(). On Windows it also
  // fails with no_such_file_or_directory when an element reached its entry
  // through another spelling than its own, other than letter case (an 8.3
  // short name such as "LONGNA~1.HTM"), so that only an entry's own name
  // reaches it.
  static base::Result<std::shared_ptr<File>> openBelow(const std::filesystem::path& root,
                                                       std::string_view name);

  // The version of the entry that openBelow(root, name) would open now,
  // from one stat of its path; the errors of open(). The entry is only
  // looked at, never opened for reading.
  static base::Result<FileVersion> versionBelow(const std::filesystem::path& root,
                                                std::string_view name);

  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // The facts as of opening (a reply describes the file it opened; later
  // changes are not its concern).
  const FileInfo& info() const;

  // Reads up to buffer.size() bytes at `offset`; 0 at end of file.
  base::Result<std::size_t> readAt(std::uint64_t offset, std::span<char> buffer) const;

  // The descriptor (POSIX) or HANDLE (Windows), for sending the file
  // without reading it; owned by this file.
  std::intptr_t nativeHandle() const;

  // The entries of an open folder, in no particular order, without "." and
  // "..". A link to a folder counts as a folder.
  base::Result<std::vector<DirEntry>> list() const;

 private:
  struct Native;
  explicit File(std::unique_ptr<Native> native);
  std::unique_ptr<Native> native_;
};

}  // namespace zentavo::os
