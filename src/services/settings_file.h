// Reading and replacing the settings document on disk, one implementation
// per platform (settings_file_posix.cpp, settings_file_win32.cpp; the shared
// part in settings_file.cpp).
//
// Nothing here takes a lock: the settings endpoint keeps reads and commits
// apart within the process. Against other processes and crashes, a
// replacement is atomic: readers see the old document or the new one,
// never a mix, and a failed save leaves no temporary file behind. A save
// killed midway does leave one, which removeTemporaries() clears.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zentavo::services {

// The whole file, with no size limit; nothing (not an error) when it does
// not exist: on Windows file not found, path not found or bad network path,
// elsewhere ENOENT or ENOTDIR. Every other failure is an error.
base::Result<std::optional<std::string>> readSettingsFile(const std::filesystem::path& path);

// Creates `path`, which must not exist yet (std::errc::file_exists
// otherwise, and then it is left alone), holding `bytes` flushed to the
// disk; permission 0644 less the umask, on Windows an ordinary file. On
// any other failure nothing stays at `path`.
base::Status writeNewFile(const std::filesystem::path& path, std::string_view bytes);

// Where a save of `target` by process `processId` writes its new document
// first: ".settings.json.<process>.<count>.tmp" beside it, a name that no
// other save, in this process or another, is using.
std::filesystem::path temporaryPath(const std::filesystem::path& target, unsigned long processId);

// Removes every temporary file of a save of `target`, whatever its age:
// names of temporaryPath()'s pattern beside it, and no other. Only for a
// process that no other save of `target` runs beside (one copy of the host
// runs per folder), before its own first save. What cannot be removed
// stays; nothing is reported.
void removeTemporaries(const std::filesystem::path& target);

// A new document waiting beside the file it will replace: written and
// flushed to a temporary file in the same folder. Preparing takes no lock,
// so concurrent saves flush at the same time; only commit() needs to be
// kept apart from reads and other commits.
//
// A file that is read-only (Windows: FILE_ATTRIBUTE_READONLY; elsewhere: no
// write permission bit, checked explicitly because root ignores the bits)
// is refused with std::errc::permission_denied and left as it is, and so is
// a folder at `path`.
//
// A new file gets permission 0644 less the umask (on Windows, an ordinary
// file without the read-only attribute). On POSIX systems a replaced file
// keeps its permission bits (and, where the process may set it, its
// owner), and a symbolic link at `path` is followed: the file it names is
// replaced, not the link.
class PendingSettingsFile {
 public:
  static base::Result<PendingSettingsFile> prepare(const std::filesystem::path& path,
                                                   std::string_view bytes);

  // Replaces the target with the new document in one step (rename; on
  // Windows MoveFileExW with write-through, retried for about 2 s while
  // another program holds the target, as virus scanners and indexers do);
  // elsewhere the folder is then flushed too. A target that turned
  // read-only since prepare is refused as prepare refuses it, and on POSIX
  // the replacement takes the target's permissions as they are now. On
  // failure the old document is intact. Call at most once.
  base::Status commit();

  // Removes the temporary file unless it was committed.
  ~PendingSettingsFile();
  PendingSettingsFile(PendingSettingsFile&& other) noexcept;
  PendingSettingsFile& operator=(PendingSettingsFile&&) = delete;
  PendingSettingsFile(const PendingSettingsFile&) = delete;

 private:
  PendingSettingsFile(std::filesystem::path temporary, std::filesystem::path target)
      : temporary_(std::move(temporary)), target_(std::move(target)) {}
  std::filesystem::path temporary_;  // empty once committed or moved from
  std::filesystem::path target_;
};

}  // namespace zentavo::services
