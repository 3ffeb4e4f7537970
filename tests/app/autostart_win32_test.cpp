#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/autostart.h"

namespace zentavo::app {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The Run value `name` as the system reads it at sign-in; empty when there
// is none.
std::wstring runValue(const std::wstring& name) {
  wchar_t text[1024];
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, text,
                   &size) != ERROR_SUCCESS) {
    return {};
  }
  return text;
}

void setRunValue(const std::wstring& name, const std::wstring& command) {
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), REG_SZ, command.c_str(),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

void removeRunValue(const std::wstring& name) {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name.c_str());
}

std::wstring ownName(const SignInEntry& entry) {
  return L"Zentavo (" + std::wstring(entry.folderHash.begin(), entry.folderHash.end()) + L")";
}

TEST(AutostartWin32, TheRunValueComesAndGoesWithTheSetting) {
  const SignInEntry entry = signInEntryFor(L"C:\\Users\\Ann\\My Apps\\Zentavo\\settings.json",
                                           L"C:\\Users\\Ann\\My Apps\\Zentavo\\zentavo.exe");
  ASSERT_TRUE(setStartAtSignIn(false, entry));
  EXPECT_EQ(startsAtSignIn(entry), false);
  ASSERT_TRUE(setStartAtSignIn(true, entry));
  EXPECT_EQ(startsAtSignIn(entry), true);
  // Quoted, or the space would split the program from its arguments.
  EXPECT_EQ(runValue(ownName(entry)), L"\"C:\\Users\\Ann\\My Apps\\Zentavo\\zentavo.exe\"");
  ASSERT_TRUE(setStartAtSignIn(false, entry));
  EXPECT_EQ(runValue(ownName(entry)), L"");
  EXPECT_EQ(startsAtSignIn(entry), false);
  EXPECT_TRUE(setStartAtSignIn(false, entry));
}

// Copies in two folders have their own values; the installer's "Zentavo"
// (or an earlier version's) is a copy's only while it runs that copy, in
// any case of its path; the folder's own value naming another program (a
// renamed executable) is off, and goes when turned off.
TEST(AutostartWin32, EachFolderHasItsOwnValue) {
  const SignInEntry a = signInEntryFor(L"C:\\A\\settings.json", L"C:\\A\\zentavo.exe");
  const SignInEntry b = signInEntryFor(L"C:\\B\\settings.json", L"C:\\B\\zentavo.exe");
  ASSERT_NE(a.folderHash, b.folderHash);
  ASSERT_TRUE(setStartAtSignIn(true, a));
  EXPECT_EQ(startsAtSignIn(b), false);
  ASSERT_TRUE(setStartAtSignIn(false, b));
  EXPECT_EQ(startsAtSignIn(a), true) << "b's change removed a's value";
  ASSERT_TRUE(setStartAtSignIn(false, a));

  struct Case {
    const wchar_t* what;
    std::wstring name;
    std::wstring command;
    bool on;
    const SignInEntry* by;
    bool turn;
    bool kept;
  };
  const Case cases[] = {
      {L"the installer's, for a, as b turns off", L"Zentavo", L"\"C:\\A\\zentavo.exe\"", true, &b,
       false, true},
      {L"the installer's, for a, as a turns off", L"Zentavo", L"\"c:\\a\\ZENTAVO.EXE\"", true, &a,
       false, false},
      {L"the installer's other name, as a turns on", L"Zentavo (installed)",
       L"\"C:\\A\\zentavo.exe\"", true, &a, true, false},
      {L"another copy's, as a turns on", L"Zentavo", L"\"C:\\Tools\\zentavo.exe\"", false, &a, true,
       true},
      {L"a's own, naming an old name", ownName(a), L"\"C:\\A\\zentavo-old.exe\"", false, &a, false,
       false},
      {L"not Zentavo's name", L"Other", L"\"C:\\A\\zentavo.exe\"", false, &a, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setRunValue(c.name, c.command);
    EXPECT_EQ(startsAtSignIn(a), c.on);
    ASSERT_TRUE(setStartAtSignIn(c.turn, *c.by));
    EXPECT_EQ(runValue(c.name) == c.command, c.kept);
    if (c.turn && c.by == &a) {
      EXPECT_EQ(runValue(ownName(a)), L"\"C:\\A\\zentavo.exe\"");
    }
    removeRunValue(c.name);
    ASSERT_TRUE(setStartAtSignIn(false, a));
    ASSERT_TRUE(setStartAtSignIn(false, b));
  }
}

}  // namespace
}  // namespace zentavo::app
