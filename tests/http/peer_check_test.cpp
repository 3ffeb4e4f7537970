#include "http/peer_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentavo::http {
namespace {

// 127.0.0.1 and ports as the table holds them: network byte order.
constexpr std::uint32_t kLoopback = 0x0100007F;
constexpr std::uint32_t kOtherLoopback = 0x0200007F;  // 127.0.0.2
constexpr std::uint16_t port(std::uint16_t host) {
  return static_cast<std::uint16_t>((host >> 8) | (host << 8));
}

const TcpEnd kServer{kLoopback, port(4242)};
const TcpEnd kClient{kLoopback, port(50001)};

// A SID as its bytes: revision 1, the authority, then the sub-authorities,
// each four bytes little-endian, as Windows lays them out.
std::vector<std::byte> sid(std::uint8_t authority, std::vector<std::uint32_t> subAuthorities) {
  std::vector<std::byte> bytes{std::byte{1}, std::byte(subAuthorities.size()), std::byte{0},
                               std::byte{0},  std::byte{0},
                               std::byte{0},  std::byte{0},
                               std::byte{authority}};
  for (const std::uint32_t part : subAuthorities) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::byte((part >> shift) & 0xFF));
  }
  return bytes;
}

// S-1-5-21-…-1001 and -1002: two accounts of one machine.
const std::vector<std::byte> kAlice = sid(5, {21, 111, 222, 333, 1001});
const std::vector<std::byte> kBob = sid(5, {21, 111, 222, 333, 1002});
const std::vector<std::byte> kSystem = sid(5, {18});  // S-1-5-18, LocalSystem

TEST(PeerTable, FindsTheOwnerOfTheConnectionWithBothEnds) {
  // Rows as GetExtendedTcpTable lists them, each as its own socket sees it.
  const std::vector<TcpRow> rows = {
      {kServer, kClient, 10},                                   // the server's end: ours
      {{kLoopback, port(50002)}, kServer, 20},                  // another client
      {kClient, {kLoopback, port(4243)}, 30},                   // the client, to another server
      {{kOtherLoopback, port(50001)}, kServer, 40},             // another address
      {kClient, kServer, 50},                                   // the client's end
  };
  struct Case {
    const char* what;
    TcpEnd local;
    TcpEnd remote;
    std::optional<std::uint32_t> owner;
  };
  const Case cases[] = {
      {"the client's end", kClient, kServer, 50},
      {"the server's end", kServer, kClient, 10},
      {"another port", {kLoopback, port(50003)}, kServer, std::nullopt},
      {"ports the wrong way round", TcpEnd{kLoopback, port(4242)}, TcpEnd{kLoopback, port(50002)},
       std::nullopt},
      {"the port in host order", {kLoopback, 50001}, kServer, std::nullopt},
      {"another address", {kOtherLoopback, port(50002)}, kServer, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(connectionOwner(rows, c.local, c.remote), c.owner) << c.what;
  }
  EXPECT_EQ(connectionOwner({}, kClient, kServer), std::nullopt);
}

TEST(PeerTable, TheRemnantOfAClosedConnectionOwnsNothing) {
  // Windows lists a closed connection's remnant under process 0; a live
  // socket with the same ends after it still counts.
  EXPECT_EQ(connectionOwner(std::vector<TcpRow>{{kClient, kServer, 0}}, kClient, kServer),
            std::nullopt);
  EXPECT_EQ(connectionOwner(std::vector<TcpRow>{{kClient, kServer, 0}, {kClient, kServer, 7}},
                            kClient, kServer),
            7u);
}

TEST(PeerUsers, SidsCompareByTheirOwnLength) {
  std::vector<std::byte> aliceWithTail = kAlice;
  aliceWithTail.insert(aliceWithTail.end(), {std::byte{0xAA}, std::byte{0xBB}});
  std::vector<std::byte> badRevision = kAlice;
  badRevision[0] = std::byte{2};
  std::vector<std::byte> tooMany = sid(5, std::vector<std::uint32_t>(16, 7));
  const std::vector<std::byte> truncated(kAlice.begin(), kAlice.end() - 1);
  struct Case {
    const char* what;
    std::vector<std::byte> ours;
    std::vector<std::byte> theirs;
    bool same;
  };
  const Case cases[] = {
      {"one account", kAlice, kAlice, true},
      {"bytes after the SID", kAlice, aliceWithTail, true},
      {"another account", kAlice, kBob, false},
      {"the system's account", kAlice, kSystem, false},
      {"a prefix of ours", sid(5, {21, 111, 222, 333}), kAlice, false},
      {"another authority", sid(5, {18}), sid(1, {18}), false},
      {"cut short", kAlice, truncated, false},
      {"cut short, both", truncated, truncated, false},
      {"a revision that is not 1", badRevision, badRevision, false},
      {"more than 15 sub-authorities", tooMany, tooMany, false},
      {"nothing", {}, {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(sameUser(c.ours, c.theirs), c.same) << c.what;
}

TEST(PeerUsers, TheOwnerMustBeUsOrRunAsOurUser) {
  const std::map<std::uint32_t, std::vector<std::byte>> users = {
      {100, kAlice}, {200, kAlice}, {300, kBob}, {400, kSystem}};
  const UserOfProcess userOf = [&](std::uint32_t pid) -> std::optional<std::vector<std::byte>> {
    const auto it = users.find(pid);
    if (it == users.end()) return std::nullopt;  // closed to us
    return it->second;
  };
  struct Case {
    const char* what;
    std::uint32_t owner;  // of the client's end; 0 for no such row
    std::vector<std::byte> ours;
    PeerCheck verdict;
  };
  const Case cases[] = {
      {"this process", 100, kAlice, {}},
      {"this process, whose token is unread", 100, {}, {}},
      {"another process of ours", 200, kAlice, {}},
      {"another user's", 300, kAlice, std::unexpected(PeerRefusal::otherUser)},
      {"the system's", 400, kAlice, std::unexpected(PeerRefusal::otherUser)},
      {"a process closed to us", 500, kAlice, std::unexpected(PeerRefusal::ownerUnread)},
      {"our own user unread", 200, {}, std::unexpected(PeerRefusal::ownerUnread)},
      {"no such connection", 0, kAlice, std::unexpected(PeerRefusal::notListed)},
  };
  for (const Case& c : cases) {
    std::vector<TcpRow> rows = {{kServer, kClient, 100}};
    if (c.owner != 0) rows.push_back({kClient, kServer, c.owner});
    EXPECT_EQ(checkOwner(rows, kClient, kServer, 100, c.ours, userOf), c.verdict) << c.what;
  }
}

TEST(PeerRefusals, EachReasonIsToldOnceAndSaysWhy) {
  RefusalLog log;
  EXPECT_TRUE(log.first(PeerRefusal::otherUser));
  EXPECT_FALSE(log.first(PeerRefusal::otherUser));
  EXPECT_TRUE(log.first(PeerRefusal::tableUnread));
  EXPECT_FALSE(log.first(PeerRefusal::otherUser));
  EXPECT_FALSE(log.first(PeerRefusal::tableUnread));
  EXPECT_TRUE(RefusalLog().first(PeerRefusal::otherUser));  // once per log, not per program

  const std::pair<PeerRefusal, const char*> reasons[] = {
      {PeerRefusal::notIPv4, "IPv4"},
      {PeerRefusal::tableUnread, "netlink"},
      {PeerRefusal::notListed, "no live connection"},
      {PeerRefusal::ownerUnread, "cannot be read"},
      {PeerRefusal::otherUser, "another user's"},
  };
  for (const auto& [reason, says] : reasons) {
    const std::string message = refusalMessage(reason);
    EXPECT_TRUE(message.starts_with("a connection was refused: ")) << message;
    EXPECT_NE(message.find(says), std::string::npos) << message;
  }
}

// Another user who connects in a loop adds one line to the log, not one a
// connection.
constexpr std::string_view kRefused = "a connection was refused: ";

TEST(PeerRefusals, TheLogHoldsOneLinePerReason) {
  RefusalLog log;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    log.note(PeerRefusal::otherUser);
    log.note(PeerRefusal::notListed);
  }
  const std::string written = ::testing::internal::GetCapturedStderr();
  // Only the refusals count: a server of an earlier test may still log its stop.
  std::size_t refusals = 0;
  for (std::size_t at = written.find(kRefused); at != std::string::npos;
       at = written.find(kRefused, at + 1)) {
    ++refusals;
  }
  EXPECT_EQ(refusals, 2u) << written;
  const std::size_t first = written.find(refusalMessage(PeerRefusal::otherUser));
  ASSERT_NE(first, std::string::npos) << written;
  EXPECT_EQ(written.find(refusalMessage(PeerRefusal::otherUser), first + 1), std::string::npos);
  EXPECT_NE(written.find(refusalMessage(PeerRefusal::notListed)), std::string::npos) << written;
}

}  // namespace
}  // namespace zentavo::http
