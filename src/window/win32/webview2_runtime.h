// Finding a WebView2 runtime to start the web view with, in this order:
// 1. a WebView2Loader.dll on the ordinary library search path (the
//    executable's folder first, never the working directory), through its
//    exported create function, when its version query reports an installed
//    runtime (a loader without the query is refused);
// 2. the installed Evergreen runtime, per machine first and then per user,
//    of build kMinimumRuntimeBuild or later, through the internal entry
//    point of its EmbeddedBrowserWebView.dll.
#pragma once

#include <windows.h>

#include <string>

#include "base/error.h"
#include "window/win32/webview2.h"

namespace zentavo::window::win32 {

class WebView2Runtime {
 public:
  // Starts environment creation; `handler` is invoked later, from the
  // thread's message loop. The options object is passed on the installed
  // route only where its entry point takes one (both do).
  HRESULT createEnvironment(
      const wchar_t* userDataFolder, webview2::ICoreWebView2EnvironmentOptions* options,
      webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

  // The version the runtime reported ("120.0.2210.91").
  const std::wstring& version() const { return version_; }

 private:
  friend base::Result<WebView2Runtime> findWebView2Runtime();

  webview2::CreateEnvironmentWithOptionsFn* loaderCreate_ = nullptr;
  webview2::CreateWebViewEnvironmentWithOptionsInternalFn* internalCreate_ = nullptr;
  std::wstring version_;
};

// Fails with "WebView2 runtime not found" (code errc::no_such_file_or_directory),
// or with "WebView2 runtime <version> is older than 1150" (errc::not_supported)
// when only runtimes older than the minimum are installed. Libraries it
// loads stay loaded. Takes the working directory out of the process's
// library search for good (SetDllDirectoryW).
base::Result<WebView2Runtime> findWebView2Runtime();

}  // namespace zentavo::window::win32
