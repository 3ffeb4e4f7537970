// The claim on Windows: a mutex in the session's Local\ namespace, owned by
// the first copy's main thread for the life of the process. Kernel objects
// die with the last handle to them, so a copy that crashed leaves nothing
// behind; its mutex, if another handle keeps it, is abandoned, and the next
// start takes it over. A wait on the mutex decides between two starts at
// once: exactly one owns it.
//
// The first copy also makes an auto-reset event, which a later start sets
// to ask for the window, and a small shared record of its process id, so
// that the later start, which Windows lets take the foreground since the
// user just started it, can grant that to the first copy. An event stays
// set until it is waited for, so a request made before the first copy has
// a window is not lost.
//
// The three objects are made with a security descriptor that grants this
// user alone every access, so that no other account's process in the
// session can open, wait for, set or map them. An object of the name that
// exists already and is not this user's is another account's squat: the
// start is told so rather than trusting it.
//
// Every procedure is looked up by name, as the host's other Win32 calls
// are, so that none lands in the executable's import table.

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/instance.h"
#include "os/detached_thread.h"
#include "os/win32/proc.h"
#include "os/win32/utf16.h"

namespace zentavo::app {
namespace {

// Not declared by the SDK headers for the Windows version the build aims at.
using LCMapStringExFn = int WINAPI(LPCWSTR, DWORD, LPCWSTR, int, LPWSTR, int, void*, void*, LPARAM);
using GetFinalPathNameByHandleWFn = DWORD WINAPI(HANDLE, LPWSTR, DWORD, DWORD);

constexpr wchar_t kInvariantLocale[] = L"";
constexpr DWORD kFileNameNormalized = 0x0;  // FILE_NAME_NORMALIZED | VOLUME_NAME_DOS
// The first wait takes the mutex if it is free; later ones also pause
// between attempts, and take it the moment a closing first copy ends.
constexpr DWORD kRetryWaitMs = 20;

template <class Fn>
Fn* kernel32(const char* name) {
  return os::win32::procedure<Fn>(L"kernel32.dll", name);
}

struct Kernel32 {
  decltype(CreateMutexW)* createMutex = kernel32<decltype(CreateMutexW)>("CreateMutexW");
  decltype(ReleaseMutex)* releaseMutex = kernel32<decltype(ReleaseMutex)>("ReleaseMutex");
  decltype(WaitForSingleObject)* wait =
      kernel32<decltype(WaitForSingleObject)>("WaitForSingleObject");
  decltype(CreateEventW)* createEvent = kernel32<decltype(CreateEventW)>("CreateEventW");
  decltype(OpenEventW)* openEvent = kernel32<decltype(OpenEventW)>("OpenEventW");
  decltype(SetEvent)* setEvent = kernel32<decltype(SetEvent)>("SetEvent");
  decltype(CreateFileMappingW)* createMapping =
      kernel32<decltype(CreateFileMappingW)>("CreateFileMappingW");
  decltype(OpenFileMappingW)* openMapping =
      kernel32<decltype(OpenFileMappingW)>("OpenFileMappingW");
  decltype(MapViewOfFile)* mapView = kernel32<decltype(MapViewOfFile)>("MapViewOfFile");
  decltype(UnmapViewOfFile)* unmapView = kernel32<decltype(UnmapViewOfFile)>("UnmapViewOfFile");
  decltype(CloseHandle)* closeHandle = kernel32<decltype(CloseHandle)>("CloseHandle");
  decltype(GetCurrentProcessId)* currentProcessId =
      kernel32<decltype(GetCurrentProcessId)>("GetCurrentProcessId");
  decltype(GetLastError)* lastError = kernel32<decltype(GetLastError)>("GetLastError");

  bool complete() const {
    return createMutex && releaseMutex && wait && createEvent && openEvent && setEvent &&
           createMapping && openMapping && mapView && unmapView && closeHandle &&
           currentProcessId && lastError;
  }
};

const Kernel32& api() {
  static const Kernel32 procedures;
  return procedures;
}

template <class Fn>
Fn* advapi32(const char* name) {
  return os::win32::procedure<Fn>(L"advapi32.dll", name);
}

void localFree(void* memory) {
  static auto* const free = kernel32<decltype(LocalFree)>("LocalFree");
  if (free != nullptr && memory != nullptr) free(memory);
}

// This process's user, as a security identifier and its string form.
struct ThisUser {
  std::vector<unsigned char> token;  // TOKEN_USER and the SID it points into
  std::wstring sid;

  PSID sidPointer() const { return reinterpret_cast<const TOKEN_USER*>(token.data())->User.Sid; }
};

base::Result<ThisUser> thisUser() {
  static auto* const openToken = advapi32<decltype(OpenProcessToken)>("OpenProcessToken");
  static auto* const tokenInformation =
      advapi32<decltype(GetTokenInformation)>("GetTokenInformation");
  static auto* const sidToString = advapi32<decltype(ConvertSidToStringSidW)>("ConvertSidToStringSidW");
  if (openToken == nullptr || tokenInformation == nullptr || sidToString == nullptr) {
    return std::unexpected(base::Error::plain("advapi32 lacks a procedure"));
  }
  HANDLE token = nullptr;
  static auto* const currentProcess = kernel32<decltype(GetCurrentProcess)>("GetCurrentProcess");
  if (currentProcess == nullptr || !openToken(currentProcess(), TOKEN_QUERY, &token)) {
    return std::unexpected(base::Error::plain("cannot open the process's token"));
  }
  ThisUser user;
  DWORD size = 0;
  tokenInformation(token, TokenUser, nullptr, 0, &size);
  user.token.resize(size);
  const bool read = size != 0 && tokenInformation(token, TokenUser, user.token.data(), size, &size);
  api().closeHandle(token);
  if (!read) return std::unexpected(base::Error::plain("cannot read the process's user"));
  LPWSTR text = nullptr;
  if (!sidToString(user.sidPointer(), &text)) {
    return std::unexpected(base::Error::plain("cannot name the process's user"));
  }
  user.sid = text;
  localFree(text);
  return user;
}

// A descriptor owned by `sid` whose protected DACL allows `sid` everything
// and nobody else anything. The owner is named, since an elevated token's
// default owner is the Administrators group.
class UserOnly {
 public:
  static base::Result<std::unique_ptr<UserOnly>> make(const std::wstring& sid) {
    static auto* const fromString =
        advapi32<decltype(ConvertStringSecurityDescriptorToSecurityDescriptorW)>(
            "ConvertStringSecurityDescriptorToSecurityDescriptorW");
    if (fromString == nullptr) return std::unexpected(base::Error::plain("advapi32 lacks a procedure"));
    const std::wstring sddl = L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")";
    auto made = std::unique_ptr<UserOnly>(new UserOnly);
    if (!fromString(sddl.c_str(), SDDL_REVISION_1, &made->descriptor_, nullptr)) {
      return std::unexpected(base::Error::plain("cannot make the claim's security descriptor"));
    }
    made->attributes_.nLength = sizeof made->attributes_;
    made->attributes_.lpSecurityDescriptor = made->descriptor_;
    made->attributes_.bInheritHandle = FALSE;
    return made;
  }
  ~UserOnly() { localFree(descriptor_); }
  UserOnly(const UserOnly&) = delete;
  UserOnly& operator=(const UserOnly&) = delete;

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  UserOnly() = default;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// Whether the kernel object behind `handle` is owned by `user`.
bool ownedBy(HANDLE handle, const ThisUser& user) {
  static auto* const securityInfo = advapi32<decltype(GetSecurityInfo)>("GetSecurityInfo");
  static auto* const equalSid = advapi32<decltype(EqualSid)>("EqualSid");
  if (securityInfo == nullptr || equalSid == nullptr) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (securityInfo(handle, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                   nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool same = owner != nullptr && equalSid(owner, user.sidPointer());
  localFree(descriptor);
  return same;
}

struct Names {
  std::wstring mutex;
  std::wstring event;
  std::wstring record;
};

base::Result<Names> objectNames(const std::string& name) {
  auto base = os::win32::toUtf16("Local\\" + name);
  if (!base) return std::unexpected(base.error());
  return Names{*base, *base + L"-front", *base + L"-process"};
}

base::Error lastError(std::string_view context) {
  return base::Error::system(
      std::error_code(static_cast<int>(api().lastError()), std::system_category()), context);
}

struct Security {
  ThisUser user;
  std::unique_ptr<UserOnly> descriptor;
};

base::Result<Security> security() {
  base::Result<ThisUser> user = thisUser();
  if (!user) return std::unexpected(user.error());
  base::Result<std::unique_ptr<UserOnly>> descriptor = UserOnly::make(user->sid);
  if (!descriptor) return std::unexpected(descriptor.error());
  return Security{std::move(*user), std::move(*descriptor)};
}

// The shared record: the first copy's process id, 0 until it is written.
using Record = std::atomic<DWORD>;

void answerStarts(HANDLE event, const std::shared_ptr<FrontRequests>& requests) {
  while (api().wait(event, INFINITE) == WAIT_OBJECT_0) requests->request();
}

// Called with the mutex owned. On failure the mutex is given up again, so
// that the next start can claim the folder in full.
base::Result<InstanceClaim> becomeFirstCopy(HANDLE mutex, const Names& names,
                                            Security& security) {
  const Kernel32& k = api();
  const auto giveUp = [&](std::string_view context) -> base::Result<InstanceClaim> {
    base::Error error = lastError(context);
    k.releaseMutex(mutex);
    k.closeHandle(mutex);
    return std::unexpected(std::move(error));
  };
  HANDLE record = k.createMapping(INVALID_HANDLE_VALUE, security.descriptor->attributes(),
                                  PAGE_READWRITE, 0, sizeof(Record), names.record.c_str());
  if (record == nullptr) return giveUp("create the shared record");
  if (!ownedBy(record, security.user)) return giveUp("own the shared record");
  void* view = k.mapView(record, FILE_MAP_WRITE, 0, 0, sizeof(Record));
  if (view == nullptr) return giveUp("map the shared record");
  static_cast<Record*>(view)->store(k.currentProcessId());
  k.unmapView(view);
  HANDLE event =
      k.createEvent(security.descriptor->attributes(), FALSE, FALSE, names.event.c_str());
  if (event == nullptr) return giveUp("create the request event");
  if (!ownedBy(event, security.user)) return giveUp("own the request event");
  auto requests = std::make_shared<FrontRequests>();
  base::Status started =
      os::startDetachedThread([event, requests] { answerStarts(event, requests); });
  if (!started) {
    k.releaseMutex(mutex);
    k.closeHandle(mutex);
    return std::unexpected(started.error());
  }
  // The mutex, the record and the event stay open until the process ends.
  return InstanceClaim(std::move(requests));
}

DWORD firstCopyProcessId(const Names& names, const ThisUser& user) {
  const Kernel32& k = api();
  HANDLE record = k.openMapping(FILE_MAP_READ | READ_CONTROL, FALSE, names.record.c_str());
  if (record == nullptr) return 0;
  DWORD id = 0;
  if (!ownedBy(record, user)) {
    k.closeHandle(record);
    return 0;
  }
  if (void* view = k.mapView(record, FILE_MAP_READ, 0, 0, sizeof(Record)); view != nullptr) {
    id = static_cast<const Record*>(view)->load();
    k.unmapView(view);
  }
  k.closeHandle(record);
  return id;
}

// False while the first copy has not made its record and event yet.
bool askFirstCopy(const Names& names, const ThisUser& user) {
  const Kernel32& k = api();
  const DWORD id = firstCopyProcessId(names, user);
  if (id == 0) return false;
  HANDLE event = k.openEvent(EVENT_MODIFY_STATE | READ_CONTROL, FALSE, names.event.c_str());
  if (event == nullptr) return false;
  if (!ownedBy(event, user)) {
    k.closeHandle(event);
    return false;
  }
  static auto* const allowForeground = os::win32::procedure<decltype(AllowSetForegroundWindow)>(
      L"user32.dll", "AllowSetForegroundWindow");
  if (allowForeground != nullptr) allowForeground(id);
  const bool asked = k.setEvent(event) != FALSE;
  k.closeHandle(event);
  return asked;
}

// The folder's path as Windows resolves it (links, short names and the
// case of each name as stored), or empty.
std::wstring finalPath(const std::filesystem::path& folder) {
  static auto* const getFinalPath =
      kernel32<GetFinalPathNameByHandleWFn>("GetFinalPathNameByHandleW");
  static auto* const createFile = kernel32<decltype(CreateFileW)>("CreateFileW");
  if (getFinalPath == nullptr || createFile == nullptr || api().closeHandle == nullptr) return {};
  HANDLE handle =
      createFile(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring path(MAX_PATH, L'\0');
  DWORD length =
      getFinalPath(handle, path.data(), static_cast<DWORD>(path.size()), kFileNameNormalized);
  if (length >= path.size()) {
    path.resize(length);
    length =
        getFinalPath(handle, path.data(), static_cast<DWORD>(path.size()), kFileNameNormalized);
  }
  api().closeHandle(handle);
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return path;
}

// Upper case by the invariant locale's table, close to the one NTFS
// compares names with; unchanged where it cannot be had.
std::wstring upperCase(std::wstring text) {
  static auto* const mapString = kernel32<LCMapStringExFn>("LCMapStringEx");
  if (mapString == nullptr || text.empty()) return text;
  std::wstring upper(text.size(), L'\0');
  const int length =
      mapString(kInvariantLocale, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()),
                upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (length <= 0) return text;
  upper.resize(static_cast<std::size_t>(length));
  return upper;
}

}  // namespace

std::string instanceKey(const std::filesystem::path& settings) {
  std::wstring path = finalPath(settings.parent_path());
  if (path.empty()) {
    std::error_code ec;
    path = std::filesystem::absolute(settings, ec).lexically_normal().wstring();
  } else {
    path += L'\\';
    path += settings.filename().wstring();
  }
  return os::win32::toUtf8(upperCase(std::move(path)));
}

base::Result<std::optional<InstanceClaim>> claimInstance(const std::filesystem::path& settings) {
  const Kernel32& k = api();
  if (!k.complete()) return std::unexpected(base::Error::plain("kernel32 lacks a procedure"));
  const base::Result<Names> names = objectNames(instanceName(instanceKey(settings)));
  if (!names) return std::unexpected(names.error());
  base::Result<Security> secured = security();
  if (!secured) return std::unexpected(secured.error());
  HANDLE mutex = k.createMutex(secured->descriptor->attributes(), FALSE, names->mutex.c_str());
  if (mutex == nullptr) return std::unexpected(lastError("create the folder's mutex"));
  if (!ownedBy(mutex, secured->user)) {
    k.closeHandle(mutex);
    return std::unexpected(base::Error::plain("the folder's claim belongs to another user"));
  }
  const auto deadline = std::chrono::steady_clock::now() + kClaimLimit;
  for (bool first = true; first || std::chrono::steady_clock::now() < deadline; first = false) {
    const DWORD waited = k.wait(mutex, first ? 0 : kRetryWaitMs);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      base::Result<InstanceClaim> claim = becomeFirstCopy(mutex, *names, *secured);
      if (!claim) return std::unexpected(std::move(claim.error()));
      return std::optional<InstanceClaim>(std::move(*claim));
    }
    if (waited != WAIT_TIMEOUT) {
      base::Error error = lastError("wait for the folder's mutex");
      k.closeHandle(mutex);
      return std::unexpected(std::move(error));
    }
    if (askFirstCopy(*names, secured->user)) {
      k.closeHandle(mutex);
      return std::optional<InstanceClaim>();
    }
  }
  k.closeHandle(mutex);
  return std::unexpected(
      base::Error::plain("the copy that holds the folder neither answers nor ends"));
}

base::Status holdFolderAlone(const std::filesystem::path&) {
  return std::unexpected(
      base::Error::plain("without the folder's claim, nothing keeps a second copy off it"));
}

void tellUser(std::string_view text) {
  static auto* const messageBox =
      os::win32::procedure<decltype(MessageBoxW)>(L"user32.dll", "MessageBoxW");
  const base::Result<std::wstring> wide = os::win32::toUtf16(text);
  if (messageBox == nullptr || !wide) return;
  messageBox(nullptr, wide->c_str(), L"Zentavo", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace zentavo::app
