// The host's own ICoreWebView2EnvironmentOptions. Runtimes read the target
// version from it to learn which interface versions the host was written
// against, so it always names one: the oldest runtime the host accepts.
// Every other option keeps the runtime's default (unset).
#pragma once

#include "window/win32/com_ptr.h"
#include "window/win32/webview2.h"

namespace zentavo::window::win32 {

// "99.0.1150.38": the runtime build that the host's minimum names.
inline constexpr wchar_t kTargetCompatibleBrowserVersion[] = L"99.0.1150.38";

ComPtr<webview2::ICoreWebView2EnvironmentOptions> makeEnvironmentOptions();

}  // namespace zentavo::window::win32
