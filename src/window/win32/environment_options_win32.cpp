#include "window/win32/environment_options.h"

#include <objbase.h>

#include <cwchar>
#include <optional>
#include <string>

#include "window/win32/com_boundary.h"
#include "window/win32/com_object.h"

namespace zentavo::window::win32 {
namespace {

// Getters hand out CoTaskMemAlloc'd copies (the caller frees them), or null
// for a value never set; setters copy, since the argument lives only for
// the call.
HRESULT copyOut(const std::optional<std::wstring>& value, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!value) return S_OK;
  const std::size_t bytes = (value->size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::wmemcpy(copy, value->c_str(), value->size() + 1);
  *out = copy;
  return S_OK;
}

// The copy may run out of memory; the exception ends at the COM boundary.
HRESULT copyIn(std::optional<std::wstring>& slot, LPCWSTR value) {
  return atComBoundary([&] {
    if (value == nullptr) {
      slot.reset();
    } else {
      slot = std::wstring(value);
    }
    return S_OK;
  });
}

// Deleted by its own Release only (see webview2.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class EnvironmentOptions final
    : public ComObject<EnvironmentOptions, webview2::ICoreWebView2EnvironmentOptions,
                       webview2::IID_ICoreWebView2EnvironmentOptions> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copyOut(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return copyIn(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return copyOut(language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    return copyIn(language_, value);
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copyOut(targetVersion_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return copyIn(targetVersion_, value);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = singleSignOn_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    singleSignOn_ = allow;
    return S_OK;
  }

 private:
  ~EnvironmentOptions() = default;
  friend ComObject;

  std::optional<std::wstring> arguments_;
  std::optional<std::wstring> language_;
  std::optional<std::wstring> targetVersion_{kTargetCompatibleBrowserVersion};
  BOOL singleSignOn_ = FALSE;
};

#pragma GCC diagnostic pop

}  // namespace

ComPtr<webview2::ICoreWebView2EnvironmentOptions> makeEnvironmentOptions() {
  return ComPtr<webview2::ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions());
}

}  // namespace zentavo::window::win32
