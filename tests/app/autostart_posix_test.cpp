#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

// An executable file at `name` in `folder`: GLib reads an entry whose
// program does not exist as no entry at all, as the desktop runs nothing.
std::string program(const testing::TempFolder& folder, std::u8string_view name) {
  const fs::path path = folder.write(name, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all);
  return path.string();
}

// The folder's entry, as the settings at `settings` name it.
fs::path entryOf(const fs::path& config, const SignInEntry& entry) {
  return config / "autostart" / ("zentavo-" + entry.folderHash + ".desktop");
}

TEST(AutostartPosix, TheEntryComesAndGoesWithTheSetting) {
  testing::TempFolder folder;
  const std::string config = (folder.path() / "config").string();
  const std::string home = (folder.path() / "home").string();
  const fs::path settings = folder.folder(u8"app") / "settings.json";
  const std::string firstProgram = program(folder, u8"My Apps/zentavo");
  const std::string latestProgram = program(folder, u8"zentavo/zentavo");
  const SignInEntry first = signInEntryFor(settings, firstProgram);
  const SignInEntry latest = signInEntryFor(settings, latestProgram);
  struct Case {
    const char* what;
    const char* xdgConfigHome;
    fs::path entry;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME", config.c_str(), entryOf(config, first)},
      {"no XDG_CONFIG_HOME", nullptr, entryOf(fs::path(home) / ".config", first)},
      {"a relative one, which is to be ignored", "relative/config",
       entryOf(fs::path(home) / ".config", first)},
  };
  const ScopedVariable homeVariable("HOME", home.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedVariable xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
    EXPECT_EQ(startsAtSignIn(first), false);
    ASSERT_TRUE(setStartAtSignIn(true, first));
    EXPECT_EQ(startsAtSignIn(first), true);
    EXPECT_EQ(contents(c.entry), *autostartDesktopEntry(firstProgram));
    // Turned on again, it names the latest executable; the old one no
    // longer runs.
    ASSERT_TRUE(setStartAtSignIn(true, latest));
    EXPECT_EQ(contents(c.entry), *autostartDesktopEntry(latestProgram));
    EXPECT_EQ(startsAtSignIn(first), false);
    EXPECT_EQ(std::distance(fs::directory_iterator(c.entry.parent_path()), {}), 1)
        << "only the entry";
    ASSERT_TRUE(setStartAtSignIn(false, latest));
    EXPECT_FALSE(fs::exists(c.entry));
    EXPECT_EQ(startsAtSignIn(latest), false);
    // Off when off already.
    EXPECT_TRUE(setStartAtSignIn(false, latest));
  }
}

TEST(AutostartPosix, AFolderThatCannotBeMadeFails) {
  testing::TempFolder folder;
  const auto blocker = folder.write(u8"config", "a file where the folder would be");
  const ScopedVariable xdg("XDG_CONFIG_HOME", blocker.c_str());
  EXPECT_FALSE(setStartAtSignIn(true, signInEntryFor(folder.path() / "settings.json",
                                                     "/opt/zentavo/zentavo")));
  EXPECT_EQ(contents(blocker), "a file where the folder would be");
}

// Copies in two folders each have their own entry: one's state and one's
// change leave the other's alone. The earlier single entry is a copy's only
// while it runs that copy's executable.
TEST(AutostartPosix, EachFolderHasItsOwnEntry) {
  testing::TempFolder folder;
  const fs::path config = folder.path() / "config";
  const ScopedVariable xdg("XDG_CONFIG_HOME", config.c_str());
  const SignInEntry a =
      signInEntryFor(folder.folder(u8"a") / "settings.json", program(folder, u8"a/zentavo"));
  const SignInEntry b =
      signInEntryFor(folder.folder(u8"b") / "settings.json", program(folder, u8"b/zentavo"));
  ASSERT_NE(a.folderHash, b.folderHash);

  ASSERT_TRUE(setStartAtSignIn(true, a));
  EXPECT_EQ(startsAtSignIn(a), true);
  EXPECT_EQ(startsAtSignIn(b), false);
  ASSERT_TRUE(setStartAtSignIn(false, b));
  EXPECT_EQ(startsAtSignIn(a), true) << "b's change removed a's entry";
  ASSERT_TRUE(setStartAtSignIn(true, b));
  ASSERT_TRUE(setStartAtSignIn(false, a));
  EXPECT_EQ(startsAtSignIn(b), true);
  ASSERT_TRUE(setStartAtSignIn(false, b));

  // The earlier zentavo.desktop, which ran a's executable.
  const fs::path earlier = config / "autostart" / "zentavo.desktop";
  const auto writeEarlier = [&] {
    std::ofstream(earlier, std::ios::binary) << *autostartDesktopEntry(a.executable.string());
  };
  struct Case {
    const char* what;
    bool on;
    const SignInEntry* by;
    bool aOnAfter;
    bool earlierKept;
  };
  const Case cases[] = {
      {"b turns off", false, &b, true, true},
      {"b turns on", true, &b, true, true},
      {"a turns off", false, &a, false, false},
      {"a turns on, in its own entry", true, &a, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeEarlier();
    EXPECT_EQ(startsAtSignIn(a), true);
    EXPECT_EQ(startsAtSignIn(b), false);
    ASSERT_TRUE(setStartAtSignIn(c.on, *c.by));
    EXPECT_EQ(startsAtSignIn(a), c.aOnAfter);
    EXPECT_EQ(fs::exists(earlier), c.earlierKept);
    ASSERT_TRUE(setStartAtSignIn(false, a));
    ASSERT_TRUE(setStartAtSignIn(false, b));
  }
}

// What is shown is what GLib would run: an entry it refuses, hides, turns
// off or points at another program is off.
TEST(AutostartPosix, OnlyAnEntryThatRunsThisExecutableIsOn) {
  testing::TempFolder folder;
  const fs::path config = folder.path() / "config";
  const ScopedVariable xdg("XDG_CONFIG_HOME", config.c_str());
  const std::string ours = program(folder, u8"a/zentavo");
  const std::string old = program(folder, u8"a/zentavo-old");
  const SignInEntry entry = signInEntryFor(folder.path() / "settings.json", ours);
  const std::string valid = *autostartDesktopEntry(ours);
  struct Case {
    const char* what;
    std::string text;
    bool on;
  };
  const Case cases[] = {
      {"ours", valid, true},
      {"hidden", valid + "Hidden=true\n", false},
      {"turned off", valid.substr(0, valid.find("X-GNOME-Autostart-enabled=true")) +
                         "X-GNOME-Autostart-enabled=false\n", false},
      {"another program", *autostartDesktopEntry(old), false},
      {"a program that is gone", *autostartDesktopEntry(ours + "-gone"), false},
      {"no Exec", "[Desktop Entry]\nType=Application\nName=Zentavo\n", false},
      {"not an entry", "Exec=" + ours + "\n", false},
  };
  const fs::path path = entryOf(config, entry);
  fs::create_directories(path.parent_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary) << c.text;
    EXPECT_EQ(startsAtSignIn(entry), c.on);
  }
  // Off removes the folder's entry whatever it runs.
  ASSERT_TRUE(setStartAtSignIn(false, entry));
  EXPECT_FALSE(fs::exists(path));
}

// The entry, launched as the desktop launches it (GLib), runs the program
// at a path holding every character the Exec line must escape. GLib cannot
// start a program whose path holds "%" (it looks for the program before it
// expands "%%"): turning the start on there fails with the reason, and
// leaves it off. A path that is not UTF-8 is refused with a message that
// says so. Neither leaves an entry.
TEST(AutostartPosix, GLibRunsTheEntryForAnyUtf8Path) {
  testing::TempFolder folder;
  const fs::path config = folder.path() / "config";
  const ScopedVariable xdg("XDG_CONFIG_HOME", config.c_str());
  const fs::path ran = folder.path() / "ran";
  struct Case {
    const char* name;
    const char* refusal;  // nullptr: it runs
  };
  const Case cases[] = {
      {"plain", nullptr},       {"with space", nullptr},   {"a\"b", nullptr},
      {"$HOME", nullptr},       {"`id`", nullptr},         {"back\\slash", nullptr},
      {"caf\xc3\xa9", nullptr}, {"semi;colon", nullptr},   {"quote'single", nullptr},
      {"100%", "holds \"%\""}, {"%u %f", "holds \"%\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path app = folder.path() / "apps" / c.name;
    fs::create_directories(app);
    const fs::path program = app / "zentavo";
    std::ofstream(program) << "#!/bin/sh\necho \"$0\" > '" << ran.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    fs::remove(ran);
    const SignInEntry entry = signInEntryFor(app / "settings.json", program);
    const base::Status turned = setStartAtSignIn(true, entry);
    if (c.refusal != nullptr) {
      ASSERT_FALSE(turned);
      EXPECT_NE(turned.error().message.find(c.refusal), std::string::npos)
          << turned.error().message;
      EXPECT_EQ(startsAtSignIn(entry), false);
      EXPECT_FALSE(fs::exists(entryOf(config, entry)));
      continue;
    }
    ASSERT_TRUE(turned) << turned.error().message;
    EXPECT_EQ(startsAtSignIn(entry), true);

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entryOf(config, entry).c_str());
    ASSERT_NE(info, nullptr) << "GLib refuses the entry";
    GError* error = nullptr;
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
        << (error ? error->message : "");
    if (error != nullptr) g_error_free(error);
    g_object_unref(info);
    for (int i = 0; i < 500 && contents(ran).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(contents(ran), program.string() + "\n");
    ASSERT_TRUE(setStartAtSignIn(false, entry));
  }

  const SignInEntry notUtf8 = signInEntryFor(folder.path() / "settings.json",
                                             folder.path() / "caf\xe9" / "zentavo");
  const base::Status refused = setStartAtSignIn(true, notUtf8);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("not UTF-8"), std::string::npos)
      << refused.error().message;
  EXPECT_FALSE(fs::exists(entryOf(config, notUtf8)));
  EXPECT_EQ(startsAtSignIn(notUtf8), false);
}

}  // namespace
}  // namespace zentavo::app
