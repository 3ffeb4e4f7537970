/*
 * Replaces a settings file in two steps, prepare then commit; an object destroyed while it still
 * holds a temporary path deletes that file.
 */
#include "server/settings_file.h"

#include <system_error>
#include <utility>

namespace zentavo {

// Emptying the source's path leaves one object responsible for the deletion.
PendingSettingsFile::PendingSettingsFile(PendingSettingsFile&& other) noexcept
    : temporary_(std::exchange(other.temporary_, {})), target_(std::move(other.target_)) {}

PendingSettingsFile::~PendingSettingsFile() {
  if (temporary_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

Status replaceSettingsFile(const std::filesystem::path& path, std::string_view bytes) {
  auto pending = PendingSettingsFile::prepare(path, bytes);
  if (!pending) return std::unexpected(pending.error());
  return pending->commit();
}

}  // namespace zentavo
