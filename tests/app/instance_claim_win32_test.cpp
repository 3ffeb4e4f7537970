// The claim's objects are this user's alone, and an object of the claim's
// name that another account made first is not taken for the first copy.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/instance.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace zentavo::app {
namespace {

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring thisUserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  CloseHandle(token);
  LPWSTR text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
  std::wstring sid = text != nullptr ? text : L"";
  LocalFree(text);
  return sid;
}

// The owner and the DACL of a kernel object, in SDDL.
std::wstring descriptorOf(HANDLE object) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return L"<unreadable>";
  }
  LPWSTR text = nullptr;
  ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text,
      nullptr);
  std::wstring sddl = text != nullptr ? text : L"";
  LocalFree(text);
  LocalFree(descriptor);
  return sddl;
}

TEST(ClaimInstanceWin32, TheClaimsObjectsAreThisUsersAlone) {
  testing::TempFolder root;
  const fs::path settings = root.folder(u8"app") / "settings.json";
  auto claim = claimInstance(settings);
  ASSERT_TRUE(claim) << claim.error().message;
  ASSERT_TRUE(claim->has_value());
  const std::wstring name = L"Local\\" + wide(instanceName(instanceKey(settings)));
  const std::wstring sid = thisUserSid();
  const std::wstring expected = L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")";
  struct Case {
    const wchar_t* what;
    HANDLE handle;
  };
  const Case cases[] = {
      {L"mutex", OpenMutexW(READ_CONTROL, FALSE, name.c_str())},
      {L"event", OpenEventW(READ_CONTROL, FALSE, (name + L"-front").c_str())},
      {L"record", OpenFileMappingW(READ_CONTROL, FALSE, (name + L"-process").c_str())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.handle, nullptr);
    const std::wstring sddl = descriptorOf(c.handle);
    // GA is stored mapped to the object's own rights, which SDDL writes out.
    EXPECT_TRUE(sddl.starts_with(L"O:" + sid + L"D:P(A;;")) << std::string(sddl.begin(), sddl.end());
    EXPECT_TRUE(sddl.ends_with(L";;;" + sid + L")")) << std::string(sddl.begin(), sddl.end());
    EXPECT_EQ(sddl.find(L")(A"), std::wstring::npos) << "more than one entry";
    CloseHandle(c.handle);
  }
  (void)expected;
}

// Another account's mutex of the claim's name (here: one owned by the
// system account, open to everyone) is not this user's claim: the start is
// told so, and no copy starts without the claim on Windows.
TEST(ClaimInstanceWin32, AnotherAccountsObjectIsNotTheClaim) {
  testing::TempFolder root;
  const fs::path settings = root.folder(u8"app") / "settings.json";
  const std::wstring name = L"Local\\" + wide(instanceName(instanceKey(settings)));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"O:SYD:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HANDLE squat = CreateMutexW(&attributes, TRUE, name.c_str());
  LocalFree(descriptor);
  ASSERT_NE(squat, nullptr);
  ASSERT_EQ(descriptorOf(squat).substr(0, 5), L"O:SYD") << "the squat is not another's";

  base::Result<std::optional<InstanceClaim>> claim = std::unexpected(base::Error::plain("not run"));
  std::thread([&] { claim = claimInstance(settings); }).join();
  ASSERT_FALSE(claim);
  EXPECT_NE(claim.error().message.find("another user"), std::string::npos)
      << claim.error().message;
  EXPECT_FALSE(holdFolderAlone(settings));
  CloseHandle(squat);
}

}  // namespace
}  // namespace zentavo::app
