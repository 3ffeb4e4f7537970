// Our hand-written WebView2 declarations against the slot numbers of the
// interfaces as published. A method in the wrong place would call another
// method of the real runtime, which no test double could notice, since the
// double is built from the same declarations.
#include "window/win32/webview2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace zentavo::window::win32::webview2 {
namespace {

// g++ (also for mingw) follows the Itanium C++ ABI: a pointer to a virtual
// member function holds 1 + the byte offset of its vtable entry.
template <class Member>
std::size_t slotOf(Member member) {
  static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t words[2];
  std::memcpy(words, &member, sizeof words);
  EXPECT_EQ(words[0] % sizeof(void*), 1u) << "not a virtual member";
  return (words[0] - 1) / sizeof(void*);
}

struct Slot {
  const char* name;
  std::size_t declared;
  std::size_t published;
};

TEST(WebView2Declarations, EveryCalledMethodSitsInItsPublishedSlot) {
  const Slot slots[] = {
      {"Environment.CreateCoreWebView2Controller",
       slotOf(&ICoreWebView2Environment::CreateCoreWebView2Controller), 3},
      {"Environment.get_BrowserVersionString",
       slotOf(&ICoreWebView2Environment::get_BrowserVersionString), 5},
      {"Environment.remove_NewBrowserVersionAvailable",
       slotOf(&ICoreWebView2Environment::remove_NewBrowserVersionAvailable), 7},
      {"Controller.put_IsVisible", slotOf(&ICoreWebView2Controller::put_IsVisible), 4},
      {"Controller.put_Bounds", slotOf(&ICoreWebView2Controller::put_Bounds), 6},
      {"Controller.MoveFocus", slotOf(&ICoreWebView2Controller::MoveFocus), 12},
      {"Controller.NotifyParentWindowPositionChanged",
       slotOf(&ICoreWebView2Controller::NotifyParentWindowPositionChanged), 23},
      {"Controller.Close", slotOf(&ICoreWebView2Controller::Close), 24},
      {"Controller.get_CoreWebView2", slotOf(&ICoreWebView2Controller::get_CoreWebView2), 25},
      {"Controller2.get_DefaultBackgroundColor",
       slotOf(&ICoreWebView2Controller2::get_DefaultBackgroundColor), 26},
      {"Controller2.put_DefaultBackgroundColor",
       slotOf(&ICoreWebView2Controller2::put_DefaultBackgroundColor), 27},
      {"WebView.get_Settings", slotOf(&ICoreWebView2::get_Settings), 3},
      {"WebView.Navigate", slotOf(&ICoreWebView2::Navigate), 5},
      {"WebView.add_NavigationCompleted", slotOf(&ICoreWebView2::add_NavigationCompleted), 15},
      {"WebView.add_PermissionRequested", slotOf(&ICoreWebView2::add_PermissionRequested), 23},
      {"WebView.AddScriptToExecuteOnDocumentCreated",
       slotOf(&ICoreWebView2::AddScriptToExecuteOnDocumentCreated), 27},
      {"WebView.ExecuteScript", slotOf(&ICoreWebView2::ExecuteScript), 29},
      {"WebView.PostWebMessageAsJson", slotOf(&ICoreWebView2::PostWebMessageAsJson), 32},
      {"WebView.PostWebMessageAsString", slotOf(&ICoreWebView2::PostWebMessageAsString), 33},
      {"WebView.add_WebMessageReceived", slotOf(&ICoreWebView2::add_WebMessageReceived), 34},
      {"WebView.remove_WebMessageReceived", slotOf(&ICoreWebView2::remove_WebMessageReceived), 35},
      {"Settings.put_IsStatusBarEnabled", slotOf(&ICoreWebView2Settings::put_IsStatusBarEnabled), 10},
      {"Settings.put_AreDevToolsEnabled", slotOf(&ICoreWebView2Settings::put_AreDevToolsEnabled), 12},
      {"Settings.put_IsBuiltInErrorPageEnabled",
       slotOf(&ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled), 20},
      {"MessageArgs.TryGetWebMessageAsString",
       slotOf(&ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString), 5},
      {"PermissionArgs.get_PermissionKind",
       slotOf(&ICoreWebView2PermissionRequestedEventArgs::get_PermissionKind), 4},
      {"PermissionArgs.put_State", slotOf(&ICoreWebView2PermissionRequestedEventArgs::put_State), 7},
      {"PermissionArgs.GetDeferral",
       slotOf(&ICoreWebView2PermissionRequestedEventArgs::GetDeferral), 8},
      {"Options.get_TargetCompatibleBrowserVersion",
       slotOf(&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion), 7},
      {"Options.put_AllowSingleSignOnUsingOSPrimaryAccount",
       slotOf(&ICoreWebView2EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount), 10},
      {"EnvironmentCompleted.Invoke",
       slotOf(&ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke), 3},
      {"ControllerCompleted.Invoke",
       slotOf(&ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke), 3},
      {"WebMessageReceived.Invoke", slotOf(&ICoreWebView2WebMessageReceivedEventHandler::Invoke), 3},
      {"ExecuteScriptCompleted.Invoke",
       slotOf(&ICoreWebView2ExecuteScriptCompletedHandler::Invoke), 3},
      {"PermissionRequested.Invoke",
       slotOf(&ICoreWebView2PermissionRequestedEventHandler::Invoke), 3},
      {"WebView.add_NavigationStarting", slotOf(&ICoreWebView2::add_NavigationStarting), 7},
      {"WebView.add_NewWindowRequested", slotOf(&ICoreWebView2::add_NewWindowRequested), 44},
      {"WebView.remove_NewWindowRequested", slotOf(&ICoreWebView2::remove_NewWindowRequested), 45},
      {"NavigationStarting.Invoke",
       slotOf(&ICoreWebView2NavigationStartingEventHandler::Invoke), 3},
      {"NewWindowRequested.Invoke",
       slotOf(&ICoreWebView2NewWindowRequestedEventHandler::Invoke), 3},
      // Microsoft's Win32 reference for the two argument interfaces.
      {"NavigationArgs.get_Uri", slotOf(&ICoreWebView2NavigationStartingEventArgs::get_Uri), 3},
      {"NavigationArgs.get_IsUserInitiated",
       slotOf(&ICoreWebView2NavigationStartingEventArgs::get_IsUserInitiated), 4},
      {"NavigationArgs.get_IsRedirected",
       slotOf(&ICoreWebView2NavigationStartingEventArgs::get_IsRedirected), 5},
      {"NavigationArgs.put_Cancel", slotOf(&ICoreWebView2NavigationStartingEventArgs::put_Cancel), 8},
      {"NewWindowArgs.get_Uri", slotOf(&ICoreWebView2NewWindowRequestedEventArgs::get_Uri), 3},
      {"NewWindowArgs.put_Handled",
       slotOf(&ICoreWebView2NewWindowRequestedEventArgs::put_Handled), 6},
      {"NewWindowArgs.get_IsUserInitiated",
       slotOf(&ICoreWebView2NewWindowRequestedEventArgs::get_IsUserInitiated), 8},
  };
  for (const Slot& s : slots) EXPECT_EQ(s.declared, s.published) << s.name;
}

TEST(WebView2Declarations, ValueTypesHaveTheirAbiSizes) {
  EXPECT_EQ(sizeof(EventRegistrationToken), 8u);
  EXPECT_EQ(alignof(EventRegistrationToken), 8u);
  EXPECT_EQ(sizeof(PermissionKind), 4u);
  EXPECT_EQ(sizeof(PermissionState), 4u);
  EXPECT_EQ(sizeof(MoveFocusReason), 4u);
  EXPECT_EQ(sizeof(RuntimeType), 4u);
  EXPECT_EQ(sizeof(RECT), 16u);
  EXPECT_EQ(sizeof(Color), 4u);
  EXPECT_EQ(sizeof(BOOL), 4u);
  EXPECT_EQ(sizeof(bool), 1u);
}

}  // namespace
}  // namespace zentavo::window::win32::webview2
