// 8.3 short names through the whole server on the Windows file system: the
// names that Windows (or Wine) really generated for a long-named file and
// folder, in the spellings a client could send, never reach them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/product_routes.h"
#include "tests/support/handler_calls.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_server.h"

namespace zentavo::testing {
namespace {

std::string shortNameOf(const std::filesystem::path& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::filesystem::path(std::wstring(buffer, length)).filename().string();
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(FaultsOnWindows, ShortNamesNeverReachTheLongNamedEntries) {
  TempFolder root;
  root.write(u8"secret-long-name.txt", "beside the root");
  const auto file = root.write(u8"web/longfilename.txt", "long file");
  root.write(u8"web/Long Folder Name/inside.css", "inside");
  const std::string shortFile = shortNameOf(file);
  const std::string shortFolder = shortNameOf(root.path() / "web" / "Long Folder Name");
  const std::string shortSecret = shortNameOf(root.path() / "secret-long-name.txt");
  if (shortFile.empty() || shortFile == "longfilename.txt") GTEST_SKIP() << "no short names here";

  TestServer server(app::buildRouteTable(root.path() / "web", root.path() / "assets", {}));
  const auto status = [&](const std::string& target) {
    return request(server, "GET", target).status;
  };
  EXPECT_EQ(status("/longfilename.txt"), 200u);
  for (const std::string& target :
       {"/" + shortFile, "/" + lower(shortFile), "/" + shortFile + ".", "/" + shortFile + "%20",
        "/" + shortFolder + "/inside.css", "/" + lower(shortFolder) + "/inside.css",
        "/%2e%2e/" + shortSecret}) {
    SCOPED_TRACE(target);
    const WireResponse response = request(server, "GET", target);
    EXPECT_EQ(response.status, 404u);
    EXPECT_EQ(response.body, "404 page not found\n");
  }
}

}  // namespace
}  // namespace zentavo::testing
