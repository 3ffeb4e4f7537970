#include "services/settings_copies.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "services/settings_file.h"

namespace zentavo::services {

namespace {

namespace fs = std::filesystem;

// Copies are named by the second; saves within one second get numbers.
constexpr int kMaxCopiesPerSecond = 100;

// Names are handled as UTF-8: the narrow form of a path is the ANSI code
// page's on Windows, which cannot spell every file name.
std::u8string copyPrefix(const fs::path& target) { return target.stem().u8string() + u8".broken-"; }

// "settings.broken-20261217-210405.json", then "...-210405-2.json" and on.
fs::path copyPath(const fs::path& target, const std::tm& when, int attempt) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", when.tm_year + 1900,
                when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
  std::string suffix = stamp;
  if (attempt > 1) suffix += "-" + std::to_string(attempt);
  suffix += ".json";
  std::u8string name = copyPrefix(target);
  name.append(suffix.begin(), suffix.end());
  return target.parent_path() / fs::path(name);
}

struct Copy {
  fs::path path;
  std::u8string stamp;  // "YYYYMMDD-HHMMSS", which sorts by time
  unsigned long number = 1;

  bool operator<(const Copy& other) const {
    return std::tie(stamp, number) < std::tie(other.stamp, other.number);
  }
};

bool isDigits(std::u8string_view text) {
  return !text.empty() && text.find_first_not_of(u8"0123456789") == std::u8string_view::npos;
}

// The copy that `name` names, exactly as copyPath() writes it; nothing for
// any other name.
std::optional<Copy> parseCopy(const fs::path& path, std::u8string_view prefix) {
  const std::u8string name = path.filename().u8string();
  std::u8string_view rest = name;
  constexpr std::u8string_view kSuffix = u8".json";
  if (!rest.starts_with(prefix) || !rest.ends_with(kSuffix)) return std::nullopt;
  rest = rest.substr(prefix.size(), rest.size() - prefix.size() - kSuffix.size());
  constexpr std::size_t kStamp = 15;  // YYYYMMDD-HHMMSS
  if (rest.size() < kStamp || !isDigits(rest.substr(0, 8)) || rest[8] != u8'-' ||
      !isDigits(rest.substr(9, 6))) {
    return std::nullopt;
  }
  Copy copy{path, std::u8string(rest.substr(0, kStamp))};
  rest.remove_prefix(kStamp);
  if (rest.empty()) return copy;
  if (rest.front() != u8'-' || !isDigits(rest.substr(1)) || rest.size() > 4) return std::nullopt;
  copy.number = std::stoul(std::string(rest.begin() + 1, rest.end()));
  return copy;
}

std::vector<Copy> listCopies(const fs::path& target) {
  const std::u8string prefix = copyPrefix(target);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::vector<Copy> copies;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored)) continue;
    if (auto copy = parseCopy(it->path(), prefix)) copies.push_back(std::move(*copy));
  }
  std::sort(copies.begin(), copies.end());
  return copies;
}

bool holds(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  if (fs::file_size(path, ec) != bytes.size() || ec) return false;
  auto read = readSettingsFile(path);
  return read && read->has_value() && **read == bytes;
}

base::Result<fs::path> writeCopy(const fs::path& target, std::string_view bytes,
                                 const std::tm& now) {
  for (int attempt = 1; attempt <= kMaxCopiesPerSecond; ++attempt) {
    const fs::path path = copyPath(target, now, attempt);
    auto written = writeNewFile(path, bytes);
    if (written) return path;
    if (written.error().code != std::errc::file_exists) return std::unexpected(written.error());
  }
  return std::unexpected(base::Error::plain("no free name for a copy of the settings file"));
}

}  // namespace

base::Status keepBrokenCopy(const fs::path& target, std::string_view bytes, const std::tm& now) {
  std::vector<Copy> copies = listCopies(target);
  const auto same = std::find_if(copies.begin(), copies.end(),
                                 [&](const Copy& copy) { return holds(copy.path, bytes); });
  fs::path kept;
  if (same != copies.end()) {
    kept = same->path;
  } else {
    auto written = writeCopy(target, bytes, now);
    if (!written) return std::unexpected(written.error());
    kept = std::move(*written);
    copies = listCopies(target);
  }
  auto surplus = static_cast<std::ptrdiff_t>(copies.size()) - kMaxBrokenCopies;
  for (auto it = copies.begin(); surplus > 0 && it != copies.end(); ++it) {
    if (it->path == kept) continue;
    std::error_code ignored;
    fs::remove(it->path, ignored);
    --surplus;
  }
  return {};
}

}  // namespace zentavo::services
