#include "services/settings_file.h"

#include <system_error>
#include <utility>

namespace zentavo::services {

PendingSettingsFile::PendingSettingsFile(PendingSettingsFile&& other) noexcept
    : temporary_(std::exchange(other.temporary_, {})), target_(std::move(other.target_)) {}

PendingSettingsFile::~PendingSettingsFile() {
  if (temporary_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

}  // namespace zentavo::services
