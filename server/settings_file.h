// Reading and replacing the settings document on disk, one implementation
// per platform (settings_file_posix.cpp, settings_file_win32.cpp).
//
// These functions take no lock: the settings endpoint serialises them
// within the process. Against other processes and crashes, a replacement is
// atomic: readers see the old document or the new one, never a mix.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace zentavo {

// The whole file, with no size limit; nothing (not an error) when it does
// not exist: on Windows file not found, path not found or bad network path,
// elsewhere ENOENT or ENOTDIR. Every other failure is an error.
Result<std::optional<std::string>> readSettingsFile(const std::filesystem::path& path);

// Replaces the file's whole content with `bytes`, creating it when missing:
// 1. A file that is read-only (Windows: FILE_ATTRIBUTE_READONLY; elsewhere:
//    no write permission bit, checked explicitly because root ignores the
//    bits) is refused with std::errc::permission_denied and left as it is.
// 2. `bytes` are written to a new temporary file in the same folder and
//    flushed to the device.
// 3. The temporary file replaces the target in one step (rename; on
//    Windows MoveFileExW with write-through, retried for about 2 s while
//    another program holds the target, as virus scanners and indexers do).
//    Elsewhere the folder is then flushed too.
// On failure the temporary file is removed and the old document is intact.
// A new file gets permission 0644 less the umask (on Windows, an ordinary
// file without the read-only attribute). On POSIX systems a replaced file
// keeps its permission bits (and, where the process may set it, its
// owner), and a symbolic link at `path` is followed: the file it names is
// replaced, not the link.
Status replaceSettingsFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zentavo
