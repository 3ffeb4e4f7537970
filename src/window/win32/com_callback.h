// A COM object for the handlers the host hands to WebView2: every such
// interface is IUnknown plus Invoke(a, b). IUnknown and the reference count
// are ComObject's (win32/com_object.h). Invoke returns the function's
// HRESULT; an exception that the function lets escape ends at the COM
// boundary (win32/com_boundary.h) as E_OUTOFMEMORY or E_FAIL.
#pragma once

#include <unknwn.h>

#include <functional>
#include <utility>

#include "window/win32/com_boundary.h"
#include "window/win32/com_object.h"
#include "window/win32/com_ptr.h"

namespace zentavo::window::win32 {

// Deleted by its own Release only (see webview2.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class Interface, const IID& kIid, class A, class B>
class ComCallback final : public ComObject<ComCallback<Interface, kIid, A, B>, Interface, kIid> {
 public:
  using Function = std::function<HRESULT(A, B)>;

  // One reference, held by the returned pointer.
  static ComPtr<Interface> make(Function function) {
    return ComPtr<Interface>::adopt(new ComCallback(std::move(function)));
  }

  HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override {
    return atComBoundary([&] { return function_(a, b); });
  }

 private:
  explicit ComCallback(Function function) : function_(std::move(function)) {}
  ~ComCallback() = default;
  friend ComObject<ComCallback, Interface, kIid>;

  Function function_;
};

#pragma GCC diagnostic pop

}  // namespace zentavo::window::win32
