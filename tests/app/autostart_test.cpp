#include "app/autostart.h"
#include "app/instance.h"

#include <gtest/gtest.h>

#include <string>

namespace zentavo::app {
namespace {

// The Exec line of the entry for `executable`.
std::string execLine(const std::string& executable) {
  const auto entry = autostartDesktopEntry(executable);
  EXPECT_TRUE(entry.has_value()) << executable;
  if (!entry) return {};
  const auto start = entry->find("\nExec=");
  const auto end = entry->find('\n', start + 1);
  return entry->substr(start + 1, end - start - 1);
}

TEST(AutostartEntry, QuotesThePathAsDesktopEntriesRequire) {
  struct Case {
    const char* executable;
    const char* exec;
  };
  const Case cases[] = {
      {"/opt/zentavo/zentavo", R"(Exec="/opt/zentavo/zentavo")"},
      {"/home/ann/My Apps/zentavo", R"(Exec="/home/ann/My Apps/zentavo")"},
      {"/home/ann/100%/zentavo", R"(Exec="/home/ann/100%%/zentavo")"},
      // Inside the quotes " ` $ \ take a backslash, and the value's own
      // escaping then doubles every backslash.
      {R"(/tmp/a"b/zentavo)", R"(Exec="/tmp/a\\"b/zentavo")"},
      {"/tmp/$HOME/zentavo", R"(Exec="/tmp/\\$HOME/zentavo")"},
      {"/tmp/`id`/zentavo", R"(Exec="/tmp/\\`id\\`/zentavo")"},
      {R"(/tmp/a\b/zentavo)", R"(Exec="/tmp/a\\\\b/zentavo")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(execLine(c.executable), c.exec);
  }
}

TEST(AutostartEntry, IsAnApplicationEntryAndRefusesALineBreak) {
  const auto entry = autostartDesktopEntry("/opt/zentavo/zentavo");
  ASSERT_TRUE(entry.has_value());
  EXPECT_TRUE(entry->starts_with("[Desktop Entry]\nType=Application\nName=Zentavo\n"));
  EXPECT_FALSE(autostartDesktopEntry("/tmp/a\nExec=/bin/sh").has_value());
  EXPECT_FALSE(autostartDesktopEntry("/tmp/a\r/zentavo").has_value());
  // A desktop entry is UTF-8: a lone Latin-1 byte, an overlong form and a
  // surrogate are refused, with the reason.
  for (const char* path : {"/tmp/caf\xe9/zentavo", "/tmp/\xc0\xaf/zentavo", "/tmp/\xed\xa0\x80/z"}) {
    SCOPED_TRACE(path);
    const auto refused = autostartDesktopEntry(path);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message.find("not UTF-8"), std::string::npos);
  }
  EXPECT_TRUE(autostartDesktopEntry("/tmp/caf\xc3\xa9/zentavo").has_value());
}

// Each folder has its entry's own name, from the hash that names its claim.
TEST(AutostartEntry, TheNameFollowsTheFolder) {
  const SignInEntry a = signInEntryFor("/opt/a/settings.json", "/opt/a/zentavo");
  const SignInEntry b = signInEntryFor("/opt/b/settings.json", "/opt/a/zentavo");
  EXPECT_EQ(a.folderHash.size(), 16u);
  EXPECT_NE(a.folderHash, b.folderHash);
  EXPECT_EQ("zentavo-" + a.folderHash, instanceName(instanceKey("/opt/a/settings.json")));
}

}  // namespace
}  // namespace zentavo::app
