// IUnknown for the host's own COM objects that carry one interface: the
// identity rules (IUnknown and the interface answer with the same pointer,
// everything else is refused) and a real reference count, since the runtime
// keeps references for as long as it likes. The object deletes itself on its
// last Release, as its most derived type `Derived`, so the interface needs no
// virtual destructor.
#pragma once

#include <unknwn.h>

#include <atomic>

namespace zentavo::window::win32 {

// Deleted by its own Release only (see webview2.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class Derived, class Interface, const IID& kIid>
class ComObject : public Interface {
 public:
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
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  // Starts with one reference, for whoever created the object.
  ComObject() = default;
  ~ComObject() = default;

 private:
  std::atomic<ULONG> count_{1};
};

#pragma GCC diagnostic pop

}  // namespace zentavo::window::win32
