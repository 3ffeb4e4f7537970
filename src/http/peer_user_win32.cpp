// Windows: the owning process of the peer's end, from GetExtendedTcpTable,
// must run as this process's user (its token's user SID). The table lists
// every TCP connection of the machine, but one call per accepted
// connection costs far less than the request it guards. On Windows,
// process 0 owns only the remnants of closed connections; those, and
// connections the table does not list, are refused.
//
// Under Wine there is nothing to check, and every peer is served: Wine's
// table names as owners only the processes of the same wineserver, which
// all run as one Unix user, and lists every other Unix process, whoever
// its user, as process 0; nor does it list a connection at once. Refusing
// on its word would shut out the native clients of a host run under Wine
// (the tests, a Linux browser) and refuse no other user. On Linux, the
// native host checks the kernel's own table.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <tcpmib.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "http/peer_user.h"
#include "os/win32/proc.h"

namespace zentavo::http {
namespace {

namespace win32 = os::win32;

// The process that owns the IPv4 connection from `local` to `remote`.
std::optional<DWORD> owningProcess(const sockaddr_in& local, const sockaddr_in& remote) {
  static auto* const getTable =
      win32::procedure<decltype(GetExtendedTcpTable)>(L"iphlpapi.dll", "GetExtendedTcpTable");
  if (getTable == nullptr) return std::nullopt;
  std::vector<std::byte> buffer;
  DWORD size = 0;
  // The table may grow between the call that sizes it and the one that
  // fills it.
  for (int attempt = 0;; ++attempt) {
    buffer.resize(size);
    const DWORD result = getTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET,
                                  TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    if (result == NO_ERROR) break;
    if (result != ERROR_INSUFFICIENT_BUFFER || attempt == 3) return std::nullopt;
  }
  if (buffer.size() < sizeof(MIB_TCPTABLE_OWNER_PID)) return std::nullopt;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    // Ports stand in network order in the low 16 bits.
    if (row.dwLocalAddr == local.sin_addr.s_addr && row.dwRemoteAddr == remote.sin_addr.s_addr &&
        static_cast<u_short>(row.dwLocalPort) == local.sin_port &&
        static_cast<u_short>(row.dwRemotePort) == remote.sin_port) {
      return row.dwOwningPid;
    }
  }
  return std::nullopt;
}

// The user SID of `process`'s token, as the bytes of a TOKEN_USER.
std::optional<std::vector<std::byte>> tokenUser(HANDLE process) {
  static auto* const openProcessToken =
      win32::procedure<decltype(OpenProcessToken)>(L"advapi32.dll", "OpenProcessToken");
  static auto* const getTokenInformation =
      win32::procedure<decltype(GetTokenInformation)>(L"advapi32.dll", "GetTokenInformation");
  if (openProcessToken == nullptr || getTokenInformation == nullptr) return std::nullopt;
  HANDLE token = nullptr;
  if (!openProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  getTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::byte> user(size);
  const bool read =
      size >= sizeof(TOKEN_USER) && getTokenInformation(token, TokenUser, user.data(), size, &size);
  ::CloseHandle(token);
  if (!read) return std::nullopt;
  return user;
}

bool runsAsThisUser(DWORD pid) {
  static auto* const equalSid = win32::procedure<decltype(EqualSid)>(L"advapi32.dll", "EqualSid");
  if (equalSid == nullptr) return false;
  if (pid == ::GetCurrentProcessId()) return true;
  static const std::optional<std::vector<std::byte>> ours = tokenUser(::GetCurrentProcess());
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  // Another user's process is usually closed to us, which says enough.
  if (process == nullptr) return false;
  const std::optional<std::vector<std::byte>> theirs = tokenUser(process);
  ::CloseHandle(process);
  if (!ours || !theirs) return false;
  return equalSid(reinterpret_cast<const TOKEN_USER*>(ours->data())->User.Sid,
                  reinterpret_cast<const TOKEN_USER*>(theirs->data())->User.Sid) != 0;
}

bool underWine() {
  static const bool wine = win32::lookUpProcedure(L"ntdll.dll", "wine_get_version") != nullptr;
  return wine;
}

}  // namespace

bool fromOwnUser(const boost::asio::ip::tcp::socket& socket) {
  if (underWine()) return true;
  boost::system::error_code ec;
  const auto local = socket.local_endpoint(ec);
  if (ec || !local.address().is_v4()) return false;
  const auto remote = socket.remote_endpoint(ec);
  if (ec || !remote.address().is_v4()) return false;
  sockaddr_in ours{};
  sockaddr_in theirs{};
  std::memcpy(&ours, local.data(), sizeof ours);
  std::memcpy(&theirs, remote.data(), sizeof theirs);
  // The peer's end has the two addresses the other way round.
  const std::optional<DWORD> owner = owningProcess(theirs, ours);
  if (!owner) return false;
  return *owner != 0 && runsAsThisUser(*owner);
}

}  // namespace zentavo::http
