#include "files/file_cache.h"

#include <ctime>
#include <utility>

namespace zentavo::files {

std::shared_ptr<const ServedFile> FileCache::find(std::string_view name) {
  std::shared_ptr<const ServedFile> found;
  {
    const std::lock_guard lock(mutex_);
    const auto entry = entries_.find(name);
    if (entry == entries_.end()) return nullptr;
    found = entry->second.file;
  }
  // The stat runs outside the lock; what it decides is applied only to the
  // entry it looked at.
  const auto now = os::File::versionBelow(root_, name);
  if (found && now && *now == found->info.version) return found;
  const std::lock_guard lock(mutex_);
  if (const auto entry = entries_.find(name);
      entry != entries_.end() && entry->second.file == found) {
    eraseLocked(entry);
  }
  return nullptr;
}

void FileCache::insert(std::string_view name, std::shared_ptr<const ServedFile> file) {
  const http::SharedBytes* bytes = file ? file->bytes() : nullptr;
  if (bytes == nullptr || !*bytes) return;
  const std::size_t size = (*bytes)->size();
  const std::lock_guard lock(mutex_);
  if (const auto entry = entries_.find(name); entry != entries_.end()) eraseLocked(entry);
  if (size != file->info.size || !admitsLocked(file->info)) return;
  entries_.emplace(std::string(name), Entry{std::move(file), size});
  totalBytes_ += size;
}

bool FileCache::admits(const os::FileInfo& info) {
  const std::lock_guard lock(mutex_);
  return admitsLocked(info);
}

bool FileCache::admitsLocked(const os::FileInfo& info) const {
  const std::int64_t now = std::time(nullptr);
  return info.size <= kMaxFileBytes && info.modifiedSeconds <= now - kSettleSeconds &&
         entries_.size() < kMaxEntries && totalBytes_ + info.size <= kMaxTotalBytes;
}

void FileCache::eraseLocked(Map::iterator entry) {
  totalBytes_ -= entry->second.size;
  entries_.erase(entry);
}

}  // namespace zentavo::files
