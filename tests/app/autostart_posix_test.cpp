#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "app/autostart.h"
#include "tests/support/temp_folder.h"

namespace zentavo::app {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test, and puts it back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(AutostartPosix, TheEntryComesAndGoesWithTheSetting) {
  testing::TempFolder folder;
  const std::string config = (folder.path() / "config").string();
  const std::string home = (folder.path() / "home").string();
  struct Case {
    const char* what;
    const char* xdgConfigHome;
    fs::path entry;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME", config.c_str(), fs::path(config) / "autostart" / "zentavo.desktop"},
      {"no XDG_CONFIG_HOME", nullptr, fs::path(home) / ".config/autostart/zentavo.desktop"},
      {"a relative one, which is to be ignored", "relative/config",
       fs::path(home) / ".config/autostart/zentavo.desktop"},
  };
  const ScopedVariable homeVariable("HOME", home.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedVariable xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
    EXPECT_EQ(startsAtSignIn(), false);
    ASSERT_TRUE(setStartAtSignIn(true, "/opt/My Apps/zentavo"));
    EXPECT_EQ(startsAtSignIn(), true);
    EXPECT_EQ(contents(c.entry), *autostartDesktopEntry("/opt/My Apps/zentavo"));
    // Turned on again, it names the latest executable.
    ASSERT_TRUE(setStartAtSignIn(true, "/opt/zentavo/zentavo"));
    EXPECT_EQ(contents(c.entry), *autostartDesktopEntry("/opt/zentavo/zentavo"));
    EXPECT_EQ(std::distance(fs::directory_iterator(c.entry.parent_path()), {}), 1)
        << "only the entry";
    ASSERT_TRUE(setStartAtSignIn(false, "/opt/zentavo/zentavo"));
    EXPECT_FALSE(fs::exists(c.entry));
    EXPECT_EQ(startsAtSignIn(), false);
    // Off when off already.
    EXPECT_TRUE(setStartAtSignIn(false, "/opt/zentavo/zentavo"));
  }
}

TEST(AutostartPosix, AFolderThatCannotBeMadeFails) {
  testing::TempFolder folder;
  const auto blocker = folder.write(u8"config", "a file where the folder would be");
  const ScopedVariable xdg("XDG_CONFIG_HOME", blocker.c_str());
  EXPECT_FALSE(setStartAtSignIn(true, "/opt/zentavo/zentavo"));
  EXPECT_EQ(contents(blocker), "a file where the folder would be");
}

}  // namespace
}  // namespace zentavo::app
