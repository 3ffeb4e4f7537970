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

}  // namespace
}  // namespace zentavo::services
