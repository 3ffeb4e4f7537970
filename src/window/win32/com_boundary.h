// Where the WebView2 runtime calls into the host's own COM objects (the
// callbacks and the environment options). The runtime's frames know nothing
// of C++ exceptions, so none may unwind into them: each such method runs its
// body through `atComBoundary`, which turns an escaping exception into an
// HRESULT for the runtime to handle as any other failure.
#pragma once

#include <winerror.h>

#include <new>

namespace zentavo::window::win32 {

// `body()` returns an HRESULT. Running out of memory becomes E_OUTOFMEMORY,
// any other exception E_FAIL.
template <class Body>
HRESULT atComBoundary(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace zentavo::window::win32
