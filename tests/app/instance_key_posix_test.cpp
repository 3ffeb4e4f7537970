#include <gtest/gtest.h>

#include <filesystem>

#include "app/instance.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace zentavo::app {
namespace {

// A folder reached through a link is the same folder; names differing in
// case are different folders on Linux.
TEST(InstanceKey, FollowsLinksAndKeepsCase) {
  testing::TempFolder root;
  const fs::path app = root.folder(u8"app");
  root.folder(u8"APP");
  fs::create_directory_symlink(app, root.path() / "link");
  const std::string key = instanceKey(app / "settings.json");
  EXPECT_EQ(instanceKey(root.path() / "link" / "settings.json"), key);
  EXPECT_NE(instanceKey(root.path() / "APP" / "settings.json"), key);
}

}  // namespace
}  // namespace zentavo::app
