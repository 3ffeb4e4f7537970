// The real shell call, run under Wine or on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "services/open_url.h"
#include "services/open_url_win32.h"

namespace zentavo::services {
namespace {

// Whether this executable's import table names `procedure`, in any library.
bool importsProcedure(const char* procedure) {
  const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return false;
  for (const auto* library =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       library->Name != 0; ++library) {
    const DWORD names = library->OriginalFirstThunk != 0 ? library->OriginalFirstThunk
                                                         : library->FirstThunk;
    for (const auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + names);
         thunk->u1.AddressOfData != 0; ++thunk) {
      if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + thunk->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), procedure) == 0) return true;
    }
  }
  return false;
}

TEST(OpenURLWindowsTest, ShellExecuteWIsLookedUpByNameNotImported) {
  EXPECT_TRUE(importsProcedure("GetLastError"));  // the walk itself works
  EXPECT_FALSE(importsProcedure("ShellExecuteW"));
}

TEST(OpenURLWindowsTest, RealShellCallReportsItsResult) {
  // A scheme that nothing handles: the shell is really called, and answers
  // with an error, without any browser being started.
  const base::Status status = openURLWindows("zentavo-test-no-such-scheme:place");
  ASSERT_FALSE(status);
  std::printf("ShellExecuteW on an unhandled scheme: code %d, \"%s\"\n", status.error().code.value(),
              status.error().message.c_str());
  RecordProperty("shell_error_code", status.error().code.value());
  RecordProperty("shell_error", status.error().message);
  // Either the thread's last error, or the "failed with code" form.
  EXPECT_TRUE(status.error().code.value() != 0 ||
              status.error().message.starts_with("ShellExecuteW failed with code "))
      << status.error().message;
}

TEST(OpenURLWindowsTest, U0000NeverReachesTheShell) {
  const base::Status status = openURLWindows(std::string(kAllowedURLPrefix) + std::string("a\0b", 3));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message.find("ShellExecuteW"), std::string::npos);
}

TEST(OpenURLWindowsTest, ACommandLineFitsTheShellsBuffer) {
  struct Case {
    std::size_t command;
    std::size_t url;
    bool fits;
  };
  const Case cases[] = {
      {40, 983, true},  // winebrowser's command: the longest URL that fits
      {40, 984, false},
      {0, kShellCommandLineLimit - 1, true},
      {0, kShellCommandLineLimit, false},
      {kUnknownCommandLength, 2048, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " + " + std::to_string(c.url));
    EXPECT_EQ(fitsShellCommandLine(c.command, c.url), c.fits);
  }
}

// A scheme of the test's own, whose handler's command is as long as
// winebrowser's for https but runs a program that does nothing, so that no
// browser starts; removed again at the end.
class LongURLScheme {
 public:
  static constexpr wchar_t kKey[] = L"zentavo-test-long";
  static constexpr wchar_t kCommand[] = L"\"C:\\windows\\system32\\cmd.exe\" /c rem \"%1\"";

  LongURLScheme() {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CLASSES_ROOT, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, L"URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
    RegCloseKey(key);
    RegSetKeyValueW(HKEY_CLASSES_ROOT, L"zentavo-test-long\\shell\\open\\command", nullptr, REG_SZ,
                    kCommand, sizeof kCommand);
  }
  ~LongURLScheme() { RegDeleteTreeW(HKEY_CLASSES_ROOT, kKey); }
  LongURLScheme(const LongURLScheme&) = delete;
  LongURLScheme& operator=(const LongURLScheme&) = delete;
};

// URLs from 900 to 2,048 characters through the real shell: each is either
// opened or refused as too long, and the process lives on.
TEST(OpenURLWindowsTest, NoLongURLEndsTheProcess) {
  const LongURLScheme scheme;
  const std::string prefix = "zentavo-test-long:";
  std::size_t longestOpened = 0;
  std::size_t shortestRefused = 0;
  for (std::size_t length = 900; length <= 2048; length += length < 1100 ? 3 : 64) {
    SCOPED_TRACE(length);
    const std::string url = prefix + std::string(length - prefix.size(), 'a');
    const base::Status status = openURLWindows(url);
    if (status) {
      longestOpened = length;
    } else {
      EXPECT_EQ(status.error().message, "the URL is too long for the system's opener");
      if (shortestRefused == 0) shortestRefused = length;
    }
  }
  std::printf("opened up to %zu characters, refused from %zu\n", longestOpened, shortestRefused);
  EXPECT_GE(longestOpened, 900u);
  EXPECT_GT(shortestRefused, longestOpened);
  EXPECT_LT(shortestRefused, kShellCommandLineLimit);
}

}  // namespace
}  // namespace zentavo::services
