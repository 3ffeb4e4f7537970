#include <windows.h>

#include <algorithm>

#include "os/win32/utf16.h"
#include "os/file.h"

namespace zentavo::os {
namespace {

// Windows reports the same causes under several codes; callers compare with
// std::errc, so each cause gets the code its POSIX counterpart has.
std::error_code mapError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    // Names with characters that Windows forbids ("*", "?", "|", ...): on
    // other systems such a name is merely absent.
    case ERROR_INVALID_NAME:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_DIRECTORY:
      return std::make_error_code(std::errc::not_a_directory);
    case ERROR_ACCESS_DENIED:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILENAME_EXCED_RANGE:
      return std::make_error_code(std::errc::filename_too_long);
    default:
      return std::error_code(static_cast<int>(error), std::system_category());
  }
}

base::Error lastError(std::string_view context) {
  return base::Error::system(mapError(GetLastError()), context);
}

base::Error notFound(std::string_view context) {
  return base::Error::system(std::make_error_code(std::errc::no_such_file_or_directory), context);
}

bool sameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Generated 8.3 short names always hold a "~". For each element that does,
// the entry's own (long) name must be the element itself, else the element
// is an alias of some other name.
bool reachesOnlyOwnNames(const std::wstring& full, std::size_t nameStart) {
  std::size_t begin = nameStart;
  while (begin < full.size()) {
    if (full[begin] == L'\\') {
      ++begin;
      continue;
    }
    std::size_t end = full.find(L'\\', begin);
    if (end == std::wstring::npos) end = full.size();
    const std::wstring_view element(full.data() + begin, end - begin);
    if (element.find(L'~') != std::wstring_view::npos) {
      const std::wstring prefix = full.substr(0, end);
      WIN32_FIND_DATAW data{};
      HANDLE find = FindFirstFileExW(prefix.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, 0);
      if (find != INVALID_HANDLE_VALUE) {
        FindClose(find);
        if (!sameIgnoringCase(data.cFileName, element)) return false;
      }
    }
    begin = end;
  }
  return true;
}

base::Result<FileInfo> readInfo(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION data{};
  if (!GetFileInformationByHandle(handle, &data)) return std::unexpected(lastError("stat"));
  FileInfo info;
  info.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.size = info.isDirectory
                  ? 0
                  : (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime);
  if (ticks != 0) {
    // 100 ns ticks since 1601 to whole seconds since 1970, rounding down.
    constexpr std::int64_t kEpochTicks = 116444736000000000;
    constexpr std::int64_t kTicksPerSecond = 10000000;
    const std::int64_t sinceEpoch = ticks - kEpochTicks;
    info.modifiedSeconds =
        sinceEpoch / kTicksPerSecond - (sinceEpoch % kTicksPerSecond < 0 ? 1 : 0);
  }
  // Windows keeps no change time apart from the write time here.
  info.version =
      FileVersion{data.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow,
                  info.size, ticks, ticks};
  return info;
}

}  // namespace

struct File::Native {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring path;  // for listing a folder
  FileInfo info;
};

File::File(std::unique_ptr<Native> native) : native_(std::move(native)) {}

File::~File() {
  if (native_ && native_->handle != INVALID_HANDLE_VALUE) CloseHandle(native_->handle);
}

base::Result<std::shared_ptr<File>> File::open(const std::filesystem::path& path) {
  // Sharing everything, so that the page's files can be edited, renamed or
  // deleted while a reply is still being sent from them. Backup semantics
  // let the same call open folders.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();  // before anything else can change it
    return std::unexpected(
        base::Error::system(mapError(error), "open " + win32::toUtf8(path.native())));
  }
  // Consoles, pipes and other devices are not files to serve, whatever
  // name reached them.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return std::unexpected(notFound("open " + win32::toUtf8(path.native())));
  }
  auto info = readInfo(handle);
  if (!info) {
    CloseHandle(handle);
    return std::unexpected(info.error());
  }
  auto native = std::make_unique<Native>();
  native->handle = handle;
  native->path = path.native();
  native->info = *info;
  return std::shared_ptr<File>(new File(std::move(native)));
}

namespace {

// The full path of `name` below `root`, or not found when an element
// reaches its entry through a name other than its own.
base::Result<std::wstring> pathBelow(const std::filesystem::path& root, std::string_view name) {
  // An empty root means the working directory, never a drive's root.
  std::wstring full = root.empty() ? std::wstring(L".") : root.native();
  if (name == "/") return full;

  auto wide = win32::toUtf16(name);
  if (!wide) return std::unexpected(notFound("open"));
  std::replace(wide->begin(), wide->end(), L'/', L'\\');
  if (!full.empty() && (full.back() == L'\\' || full.back() == L'/') && wide->starts_with(L'\\')) {
    wide->erase(0, 1);
  }
  const std::size_t nameStart = full.size();
  full += *wide;
  if (wide->find(L'~') != std::wstring::npos && !reachesOnlyOwnNames(full, nameStart)) {
    return std::unexpected(notFound("open"));
  }
  return full;
}

}  // namespace

base::Result<std::shared_ptr<File>> File::openBelow(const std::filesystem::path& root,
                                                    std::string_view name) {
  auto full = pathBelow(root, name);
  if (!full) return std::unexpected(full.error());
  return open(std::filesystem::path(std::move(*full)));
}

base::Result<FileVersion> File::versionBelow(const std::filesystem::path& root,
                                             std::string_view name) {
  auto full = pathBelow(root, name);
  if (!full) return std::unexpected(full.error());
  // No access asked for: only the attributes are read, and nothing that
  // shares the file is disturbed.
  HANDLE handle =
      CreateFileW(full->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(lastError("stat"));
  auto info = readInfo(handle);
  CloseHandle(handle);
  if (!info) return std::unexpected(info.error());
  return info->version;
}

const FileInfo& File::info() const { return native_->info; }

std::intptr_t File::nativeHandle() const {
  return reinterpret_cast<std::intptr_t>(native_->handle);
}

base::Result<std::size_t> File::readAt(std::uint64_t offset, std::span<char> buffer) const {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  DWORD got = 0;
  if (!ReadFile(native_->handle, buffer.data(), want, &got, &position)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(lastError("read"));
  }
  return static_cast<std::size_t>(got);
}

base::Result<std::vector<DirEntry>> File::list() const {
  std::wstring pattern = native_->path;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<DirEntry> entries;
  if (find == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
    return std::unexpected(lastError("readdir"));
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back(
        {win32::toUtf8(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &data));
  const DWORD error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES)
    return std::unexpected(base::Error::system(mapError(error), "readdir"));
  return entries;
}

}  // namespace zentavo::os
