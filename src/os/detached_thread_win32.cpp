#include <process.h>
#include <windows.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "os/detached_thread.h"

namespace zentavo::os {

namespace {

unsigned __stdcall runWork(void* argument) {
  const std::unique_ptr<std::move_only_function<void()>> work(
      static_cast<std::move_only_function<void()>*>(argument));
  (*work)();
  return 0;
}

}  // namespace

base::Status startDetachedThread(std::move_only_function<void()> work) {
  auto owned = std::make_unique<std::move_only_function<void()>>(std::move(work));
  const std::uintptr_t handle = ::_beginthreadex(nullptr, 0, runWork, owned.get(), 0, nullptr);
  if (handle == 0) {
    return std::unexpected(
        base::Error::system(std::error_code(errno, std::generic_category()), "start thread"));
  }
  owned.release();  // the thread owns it now
  ::CloseHandle(reinterpret_cast<HANDLE>(handle));
  return {};
}

}  // namespace zentavo::os
