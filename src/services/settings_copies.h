// The copies of a settings file kept beside it before a save replaces what
// the page could not use: "settings.broken-YYYYMMDD-HHMMSS.json" (local
// time), then "...-HHMMSS-2.json" and on when that name is taken.
//
// One copy per distinct file: a save that fails (a read-only file, and the
// page trying again every few seconds) keeps no second copy of the same
// bytes. At most kMaxBrokenCopies are kept; the oldest above that go.
#pragma once

#include <ctime>
#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace zentavo::services {

inline constexpr int kMaxBrokenCopies = 10;

// Keeps `bytes`, the file at `target`, as a copy named by `now`, unless a
// copy of the same bytes is kept already; then removes the oldest copies
// (by their names' times) above kMaxBrokenCopies, never the one of
// `bytes`. Fails when no copy of `bytes` could be made; an old copy that
// cannot be removed stays, unreported.
base::Status keepBrokenCopy(const std::filesystem::path& target, std::string_view bytes,
                            const std::tm& now);

}  // namespace zentavo::services
