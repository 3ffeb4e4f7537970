// A COM object for the handlers the host hands to WebView2: every such
// interface is IUnknown plus Invoke(a, b). The runtime keeps references to
// handlers for as long as it likes, so the count is real and the object
// deletes itself on its last Release.
#pragma once

#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

#include "window/com_ptr.h"

namespace zentavo::window {

// Deleted by its own Release only (see webview2.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class Interface, const IID& kIid, class A, class B>
class ComCallback final : public Interface {
 public:
  using Function = std::function<HRESULT(A, B)>;

  // One reference, held by the returned pointer.
  static ComPtr<Interface> make(Function function) {
    return ComPtr<Interface>::adopt(new ComCallback(std::move(function)));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override { return function_(a, b); }

 private:
  explicit ComCallback(Function function) : function_(std::move(function)) {}
  ~ComCallback() = default;

  std::atomic<ULONG> count_{1};
  Function function_;
};

#pragma GCC diagnostic pop

}  // namespace zentavo::window
