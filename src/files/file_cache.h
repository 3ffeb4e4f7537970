// The static file handler's cache of small files: for each file its
// facts, its content type, its bytes and the ready-made header lines of
// its 200 reply. Serving a cached file costs one stat, and no open or
// read; the cache holds no file open.
//
// Every lookup compares the file's version now (one stat of its path, see
// os::File::versionBelow) with the cached one, and a cached file that
// changed, was replaced or is gone is dropped, so no reply is ever stale:
// the handler then reads the file afresh. A file changed within the last
// kSettleSeconds is not kept: file systems stamp times from a coarse clock,
// so a second write of the same size in the same tick would leave the
// version unchanged. Bounded: files of at most
// kMaxFileBytes, kMaxTotalBytes and kMaxEntries in all; once full, it takes
// new files only as room is made by changed or vanished ones, so a working
// set larger than the cache cannot make it churn.
//
// Safe to use from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "files/ranges.h"
#include "http/message.h"
#include "os/file.h"

namespace zentavo::files {

// A file as the handler serves it: its facts, what its replies say about
// it, and its bytes. Only a file whose bytes are in memory is cached.
struct ServedFile {
  os::FileInfo info;  // as of reading the bytes
  std::string contentType;
  std::string lastModified;  // the HTTP date, empty when it has none
  FileContent content;
  // The whole-file reply's header lines; null unless the bytes are in
  // memory.
  http::SharedBytes fields;

  const http::SharedBytes* bytes() const { return std::get_if<http::SharedBytes>(&content); }
};

class FileCache {
 public:
  static constexpr std::size_t kMaxFileBytes = 256 * 1024;
  static constexpr std::size_t kMaxTotalBytes = 4 * 1024 * 1024;
  static constexpr std::size_t kMaxEntries = 1024;
  static constexpr std::int64_t kSettleSeconds = 2;

  explicit FileCache(std::filesystem::path root) : root_(std::move(root)) {}

  // The cached file for `name` (a clean name below the root, as
  // os::File::openBelow takes it) if it is still what the disk holds.
  std::shared_ptr<const ServedFile> find(std::string_view name);

  // Whether insert would keep a file with these facts: small enough,
  // settled, and with room for it. Files it would not keep are better sent
  // from the disk than read into memory for one reply.
  bool admits(const os::FileInfo& info);

  // Keeps `file` for `name` when admits() holds for it, replacing what was
  // kept.
  void insert(std::string_view name, std::shared_ptr<const ServedFile> file);

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  struct Entry {
    std::shared_ptr<const ServedFile> file;
    std::size_t size = 0;
  };
  using Map = std::unordered_map<std::string, Entry, NameHash, std::equal_to<>>;

  bool admitsLocked(const os::FileInfo& info) const;
  void eraseLocked(Map::iterator entry);

  const std::filesystem::path root_;
  std::mutex mutex_;
  Map entries_;
  std::size_t totalBytes_ = 0;
};

}  // namespace zentavo::files
