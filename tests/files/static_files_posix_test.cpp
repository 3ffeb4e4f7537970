// Permission bits bind every user but root, and the tests run as root in
// CI: the server whose refusals they check runs as nobody there
// (static_files_child under setpriv), so the check runs for every caller.
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace zentavo::files {
namespace {

namespace fs = std::filesystem;

// rwxr-xr-x: a folder or program that every user may enter or run.
constexpr fs::perms kReachable = fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The user the server runs as: nobody in place of root.
uid_t serverUid() {
  if (::geteuid() != 0) return ::geteuid();
  const passwd* nobody = ::getpwnam("nobody");
  return nobody != nullptr ? nobody->pw_uid : 0;
}

// What static_files_child prints for `target` under `root`, run as the
// server's user. The program is run from a copy in a folder of its own
// under the temporary folder, which that user can reach wherever the build
// tree lies.
std::string serveOnce(const fs::path& root, std::string_view target) {
  const testing::TempFolder bin;
  fs::permissions(bin.path(), kReachable);
  const fs::path child = bin.path() / "static_files_child";
  fs::copy_file(testing::siblingProgram("static_files_child"), child);
  fs::permissions(child, kReachable);
  std::string command =
      ::geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
  command += quoted(child.string()) + " " + quoted(root.string()) + " " +
             quoted(std::string(target));
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "[exit " + std::to_string(status) + "]";
  return out;
}

TEST(StaticFilesPermissions, AFileTheServerMayNotReadIsForbidden) {
  const testing::TempFolder root;
  const fs::path shown = root.write(u8"shown.css", "shown");
  const fs::path secret = root.write(u8"secret.css", "hidden");
  // The server's user reaches the folder and the readable file, not the other.
  fs::permissions(root.path(), kReachable);
  fs::permissions(shown, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read);
  fs::permissions(secret, fs::perms::none);

  ASSERT_NE(serverUid(), 0u) << "no account named nobody";
  const std::string uid = "uid " + std::to_string(serverUid()) + "\n";
  EXPECT_EQ(serveOnce(root.path(), "/shown.css"), uid + "200\nshown");
  EXPECT_EQ(serveOnce(root.path(), "/secret.css"), uid + "403\n403 Forbidden\n");
  fs::permissions(secret, fs::perms::owner_all);
}

}  // namespace
}  // namespace zentavo::files
