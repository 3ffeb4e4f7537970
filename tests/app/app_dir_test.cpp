#include "app/app_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace zentavo::app {
namespace {

using testing::TempFolder;

enum class Entry { none, folder, file };

void make(const fs::path& path, Entry kind) {
  if (kind == Entry::folder) fs::create_directory(path);
  if (kind == Entry::file) std::ofstream(path) << "not a folder";
}

struct Layout {
  Entry web = Entry::none;
  Entry assets = Entry::none;
};

enum class Chosen { exeFolder, workingDir };

struct Case {
  const char* name;
  Layout exe;
  Layout cwd;
  Chosen expected;
};

TEST(ResolveBaseDir, ChoosesTheQualifyingFolder) {
  const std::vector<Case> cases = {
      {"exe folder qualifies, cwd too", {Entry::folder, Entry::folder},
       {Entry::folder, Entry::folder}, Chosen::exeFolder},
      {"exe folder qualifies, cwd empty", {Entry::folder, Entry::folder}, {}, Chosen::exeFolder},
      {"only cwd qualifies", {}, {Entry::folder, Entry::folder}, Chosen::workingDir},
      {"exe folder holds only web", {Entry::folder, Entry::none}, {Entry::folder, Entry::folder},
       Chosen::workingDir},
      {"exe folder holds only assets", {Entry::none, Entry::folder},
       {Entry::folder, Entry::folder}, Chosen::workingDir},
      {"neither qualifies", {Entry::folder, Entry::none}, {Entry::none, Entry::folder},
       Chosen::exeFolder},
      {"plain files count in the exe folder", {Entry::file, Entry::file},
       {Entry::folder, Entry::folder}, Chosen::exeFolder},
      {"plain files count in cwd", {}, {Entry::file, Entry::folder}, Chosen::workingDir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder exe, cwd;
    make(exe.path() / "web", c.exe.web);
    make(exe.path() / "assets", c.exe.assets);
    make(cwd.path() / "web", c.cwd.web);
    make(cwd.path() / "assets", c.cwd.assets);

    const base::Result<fs::path> got = resolveBaseDir(exe.path(), cwd.path());
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.expected == Chosen::exeFolder ? exe.path() : cwd.path());
  }
}

TEST(ResolveBaseDir, WorkingDirectoryErrorMattersOnlyWhenConsulted) {
  TempFolder exe;
  const base::Result<fs::path> broken = std::unexpected(base::Error::plain("working directory: gone"));

  // The executable's folder does not qualify: the working directory's
  // failure is the answer.
  const base::Result<fs::path> failed = resolveBaseDir(exe.path(), broken);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "working directory: gone");

  make(exe.path() / "web", Entry::folder);
  make(exe.path() / "assets", Entry::folder);
  const base::Result<fs::path> found = resolveBaseDir(exe.path(), broken);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, exe.path());
}

TEST(IsAppDir, FollowsSymbolicLinksAndNeedsBoth) {
  TempFolder root;
  make(root.path() / "real-web", Entry::folder);
  make(root.path() / "real-assets", Entry::folder);
  std::error_code ec;
  fs::create_directory_symlink(root.path() / "real-web", root.path() / "web", ec);
  if (!ec) fs::create_symlink(root.path() / "nowhere", root.path() / "assets", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  // A dangling link is not an entry that exists.
  EXPECT_FALSE(isAppDir(root.path()));

  fs::remove(root.path() / "assets");
  fs::create_directory_symlink(root.path() / "real-assets", root.path() / "assets");
  EXPECT_TRUE(isAppDir(root.path()));

  EXPECT_FALSE(isAppDir(root.path() / "no-such-folder"));
}

TEST(AppPaths, JoinsTheFixedNamesInCleanForm) {
  const AppPaths paths = appPaths(fs::path("/opt/zentavo/./bin/.."));
  EXPECT_EQ(paths.web, fs::path("/opt/zentavo/web"));
  EXPECT_EQ(paths.assets, fs::path("/opt/zentavo/assets"));
  EXPECT_EQ(paths.settings, fs::path("/opt/zentavo/settings.json"));
}

TEST(ResolveBaseDir, RunningExecutableYieldsAnAbsoluteFolder) {
  const base::Result<fs::path> got = resolveBaseDir();
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_TRUE(got->is_absolute());
}

}  // namespace
}  // namespace zentavo::app
