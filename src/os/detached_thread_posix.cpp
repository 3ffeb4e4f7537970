#include <system_error>
#include <thread>

#include "os/detached_thread.h"

namespace zentavo::os {

base::Status startDetachedThread(std::move_only_function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(base::Error::system(e.code(), "start thread"));
  }
  return {};
}

}  // namespace zentavo::os
