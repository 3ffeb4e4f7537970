#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/instance.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace zentavo::app {
namespace {

// Windows file systems ignore case, so names differing only in case are
// one folder, beyond ASCII too.
TEST(InstanceKey, IgnoresCase) {
  testing::TempFolder root;
  const fs::path app = root.folder(u8"Zentavo Größe");
  root.folder(u8"Zentavo Grösse");
  const std::string key = instanceKey(app / "settings.json");
  EXPECT_EQ(instanceKey(root.path() / fs::path(u8"ZENTAVO GRÖßE") / "SETTINGS.JSON"), key);
  EXPECT_EQ(instanceKey(root.path() / fs::path(u8"zentavo größe") / "Settings.json"), key);
  EXPECT_NE(instanceKey(root.path() / fs::path(u8"Zentavo Grösse") / "settings.json"), key);
}

}  // namespace
}  // namespace zentavo::app
