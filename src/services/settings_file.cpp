#include "services/settings_file.h"

#include <atomic>
#include <string>
#include <system_error>
#include <utility>

#include "base/text.h"

namespace zentavo::services {

namespace {

// Names are compared as UTF-8: the narrow form of a path is the ANSI code
// page's on Windows, which cannot spell every file name.
std::u8string temporaryPrefix(const std::filesystem::path& target) {
  return u8"." + target.filename().u8string() + u8".";
}

// "<prefix><digits>.<digits>.tmp", exactly as temporaryPath() writes it.
bool isTemporaryName(std::u8string_view name, std::u8string_view prefix) {
  constexpr std::u8string_view kSuffix = u8".tmp";
  if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) return false;
  name = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
  const std::size_t dot = name.find(u8'.');
  return dot != std::u8string_view::npos && base::isAsciiDigits(name.substr(0, dot)) &&
         base::isAsciiDigits(name.substr(dot + 1));
}

}  // namespace

std::filesystem::path temporaryPath(const std::filesystem::path& target, unsigned long processId) {
  static std::atomic<unsigned long> counter{0};
  const std::string serial = std::to_string(processId) + '.' +
                             std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) +
                             ".tmp";
  std::u8string name = temporaryPrefix(target);
  name.append(serial.begin(), serial.end());
  return target.parent_path() / std::filesystem::path(name);
}

void removeTemporaries(const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  const std::u8string prefix = temporaryPrefix(target);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    if (!isTemporaryName(entry.filename().u8string(), prefix)) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) fs::remove(entry, ignored);
  }
}

PendingSettingsFile::PendingSettingsFile(PendingSettingsFile&& other) noexcept
    : temporary_(std::exchange(other.temporary_, {})), target_(std::move(other.target_)) {}

PendingSettingsFile::~PendingSettingsFile() {
  if (temporary_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

}  // namespace zentavo::services
