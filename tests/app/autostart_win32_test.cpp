#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/autostart.h"

namespace zentavo::app {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The Run value as the system reads it at sign-in; empty when there is none.
std::wstring runValue() {
  wchar_t text[1024];
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Zentavo", RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  return text;
}

TEST(AutostartWin32, TheRunValueComesAndGoesWithTheSetting) {
  ASSERT_TRUE(setStartAtSignIn(false, L"C:\\unused.exe"));
  EXPECT_EQ(startsAtSignIn(), false);
  ASSERT_TRUE(setStartAtSignIn(true, L"C:\\Users\\Ann\\My Apps\\Zentavo\\zentavo.exe"));
  EXPECT_EQ(startsAtSignIn(), true);
  // Quoted, or the space would split the program from its arguments.
  EXPECT_EQ(runValue(), L"\"C:\\Users\\Ann\\My Apps\\Zentavo\\zentavo.exe\"");
  ASSERT_TRUE(setStartAtSignIn(false, L"C:\\unused.exe"));
  EXPECT_EQ(runValue(), L"");
  EXPECT_EQ(startsAtSignIn(), false);
  EXPECT_TRUE(setStartAtSignIn(false, L"C:\\unused.exe"));
}

}  // namespace
}  // namespace zentavo::app
