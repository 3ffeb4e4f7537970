// What only Windows can show: 8.3 short names, which reach a file through a
// name other than its own.
#include <windows.h>

#include <gtest/gtest.h>

#include "os/file.h"
#include "files/static_files.h"
#include "tests/support/handler_calls.h"
#include "tests/support/temp_folder.h"

namespace zentavo::files {
namespace {

using testing::bodyOf;
using testing::makeRequest;

TEST(StaticFilesOnWindows, RefusesShortNames) {
  testing::TempFolder root;
  const auto page = root.write(u8"longfilename.html", "long");
  root.write(u8"a~1.css", "tilde");  // a real name with a tilde
  root.write(u8"Long Folder Name/inside.css", "inside");

  const auto shortName = [](const std::filesystem::path& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return std::filesystem::path(std::wstring(buffer, length)).filename().string();
  };
  const std::string shortPage = shortName(page);
  const std::string shortFolder = shortName(root.path() / "Long Folder Name");
  if (shortPage == "longfilename.html" || shortPage.empty()) GTEST_SKIP() << "no short names here";
  // The short name does reach the file when opened as a plain path...
  auto direct = os::File::open(root.path() / shortPage);
  ASSERT_TRUE(direct) << shortPage;
  EXPECT_EQ((*direct)->info().size, 4u);

  const http::Handler handler = staticFileHandler(root.path());
  const auto status = [&](std::string_view path) {
    return static_cast<unsigned>(handler(makeRequest("GET", path)).status);
  };
  EXPECT_EQ(status("/longfilename.html"), 200u);
  EXPECT_EQ(status("/LongFileName.HTML"), 200u);  // letter case is no other name
  // ...but never through the handler.
  EXPECT_EQ(status("/" + shortPage), 404u) << shortPage;
  EXPECT_EQ(status("/a~1.css"), 200u);
  EXPECT_EQ(bodyOf(handler(makeRequest("GET", "/a~1.css"))), "tilde");
  EXPECT_EQ(status("/Long%20Folder%20Name/inside.css"), 200u);
  if (shortFolder != "Long Folder Name") {
    EXPECT_EQ(status("/" + shortFolder + "/inside.css"), 404u) << shortFolder;
  }
}

}  // namespace
}  // namespace zentavo::files
