// Windows: the owning process of the peer's end, from GetExtendedTcpTable,
// must run as this process's user (its token's user SID). The system calls
// are here; finding the row and comparing the users is peer_check.cpp's.
// The table lists every TCP connection of the machine, but one call per
// accepted connection costs far less than the request it guards. On Windows,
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
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "http/peer_user.h"
#include "os/win32/proc.h"

namespace zentavo::http {
namespace {

namespace win32 = os::win32;

TcpEnd endOf(DWORD address, DWORD port) {
  // Ports stand in network order in the low 16 bits.
  return TcpEnd{address, static_cast<std::uint16_t>(port)};
}

// The IPv4 connections of the machine, with their owners.
std::optional<std::vector<TcpRow>> tcpTable() {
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
  std::vector<TcpRow> rows;
  rows.reserve(table->dwNumEntries);
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    rows.push_back(TcpRow{endOf(row.dwLocalAddr, row.dwLocalPort),
                          endOf(row.dwRemoteAddr, row.dwRemotePort), row.dwOwningPid});
  }
  return rows;
}

// The bytes of the SID of `process`'s token's user.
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
  // The SID lies in the same buffer, after the TOKEN_USER that points to it.
  const auto* sid =
      static_cast<const std::byte*>(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
  const std::byte* end = user.data() + user.size();
  if (sid < user.data() || sid >= end) return std::nullopt;
  return std::vector<std::byte>(sid, end);
}

std::optional<std::vector<std::byte>> userOfProcess(std::uint32_t pid) {
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return std::nullopt;
  std::optional<std::vector<std::byte>> user = tokenUser(process);
  ::CloseHandle(process);
  return user;
}

bool underWine() {
  static const bool wine = win32::lookUpProcedure(L"ntdll.dll", "wine_get_version") != nullptr;
  return wine;
}

}  // namespace

PeerCheck checkPeer(const boost::asio::ip::tcp::socket& socket) {
  if (underWine()) return {};
  boost::system::error_code ec;
  const auto local = socket.local_endpoint(ec);
  if (ec) return std::unexpected(PeerRefusal::notListed);
  const auto remote = socket.remote_endpoint(ec);
  if (ec) return std::unexpected(PeerRefusal::notListed);  // the peer has gone
  if (!local.address().is_v4() || !remote.address().is_v4()) {
    return std::unexpected(PeerRefusal::notIPv4);
  }
  sockaddr_in ours{};
  sockaddr_in theirs{};
  std::memcpy(&ours, local.data(), sizeof ours);
  std::memcpy(&theirs, remote.data(), sizeof theirs);
  const std::optional<std::vector<TcpRow>> rows = tcpTable();
  if (!rows) return std::unexpected(PeerRefusal::tableUnread);
  static const std::optional<std::vector<std::byte>> ourUser = tokenUser(::GetCurrentProcess());
  // The peer's end has the two addresses the other way round.
  return checkOwner(*rows, TcpEnd{theirs.sin_addr.s_addr, theirs.sin_port},
                    TcpEnd{ours.sin_addr.s_addr, ours.sin_port}, ::GetCurrentProcessId(),
                    ourUser ? std::span<const std::byte>(*ourUser) : std::span<const std::byte>(),
                    userOfProcess);
}

}  // namespace zentavo::http
