// No C++ exception unwinds from the host's COM objects into the runtime:
// a callback that throws, and the environment options running out of memory
// while they copy a value, answer with an HRESULT instead.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "window/win32/com_callback.h"
#include "window/win32/environment_options.h"
#include "window/win32/webview2.h"

// Allocation that can be made to fail on this thread, for the options'
// copies. Replacing the global operator new affects the whole test program,
// which is why it allocates normally unless asked.
namespace {
thread_local bool failAllocations = false;
}  // namespace

// The replacements pair malloc with free, which GCC cannot see through the
// operators it knows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (failAllocations) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace zentavo::window::win32 {
namespace {

namespace wv = webview2;

// `call()` with allocation failing; an exception that escapes it is a
// test failure, reported once memory is back.
template <class Call>
HRESULT withoutMemory(Call call) {
  HRESULT hr = S_OK;
  bool escaped = false;
  failAllocations = true;
  try {
    hr = call();
  } catch (...) {
    escaped = true;
  }
  failAllocations = false;
  if (escaped) {
    ADD_FAILURE() << "an exception escaped the COM method";
    return E_UNEXPECTED;
  }
  return hr;
}

using ScriptAdded =
    ComCallback<wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                wv::IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                LPCWSTR>;

TEST(ComBoundary, ACallbackThatThrowsAnswersWithAnHresult) {
  int calls = 0;
  auto throwing = ScriptAdded::make([&](HRESULT hr, LPCWSTR) -> HRESULT {
    ++calls;
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(hr)) throw std::runtime_error("the callback gave up");
    return S_FALSE;
  });
  wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler = throwing.get();
  const auto invoke = [&](HRESULT hr) {
    try {
      return handler->Invoke(hr, nullptr);
    } catch (...) {
      ADD_FAILURE() << "an exception escaped Invoke";
      return E_UNEXPECTED;
    }
  };
  EXPECT_EQ(invoke(E_OUTOFMEMORY), E_OUTOFMEMORY);
  EXPECT_EQ(invoke(E_ABORT), E_FAIL);
  // Still usable afterwards, and what the function returns goes through.
  EXPECT_EQ(handler->Invoke(S_OK, L"id"), S_FALSE);
  EXPECT_EQ(calls, 3);

  auto empty = ScriptAdded::make(nullptr);  // std::function throws on call
  handler = empty.get();
  EXPECT_EQ(invoke(S_OK), E_FAIL);
}

TEST(ComBoundary, TheEnvironmentOptionsAnswerRunningOutOfMemoryWithAnHresult) {
  auto options = makeEnvironmentOptions();
  // Longer than the string's inner buffer, so that the copy allocates.
  const wchar_t* language = L"en-US-x-a-language-tag-longer-than-any-small-string-buffer";
  using Put = HRESULT (STDMETHODCALLTYPE wv::ICoreWebView2EnvironmentOptions::*)(LPCWSTR);
  using Get = HRESULT (STDMETHODCALLTYPE wv::ICoreWebView2EnvironmentOptions::*)(LPWSTR*);
  struct Case {
    const char* name;
    Put put;
    Get get;
  };
  const Case cases[] = {
      {"AdditionalBrowserArguments",
       &wv::ICoreWebView2EnvironmentOptions::put_AdditionalBrowserArguments,
       &wv::ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments},
      {"Language", &wv::ICoreWebView2EnvironmentOptions::put_Language,
       &wv::ICoreWebView2EnvironmentOptions::get_Language},
      {"TargetCompatibleBrowserVersion",
       &wv::ICoreWebView2EnvironmentOptions::put_TargetCompatibleBrowserVersion,
       &wv::ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withoutMemory([&] { return (options.get()->*c.put)(language); }), E_OUTOFMEMORY);

    // With memory the value is kept, as a copy handed out per call.
    EXPECT_EQ((options.get()->*c.put)(language), S_OK);
    LPWSTR value = nullptr;
    ASSERT_EQ((options.get()->*c.get)(&value), S_OK);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::wstring(value), language);
    CoTaskMemFree(value);
  }
}

}  // namespace
}  // namespace zentavo::window::win32
