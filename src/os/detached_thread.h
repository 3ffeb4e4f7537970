// Starting a thread that nobody joins: each connection and each name
// lookup runs on one, and the process may end while they still run.
//
// One implementation per platform (detached_thread_posix.cpp,
// detached_thread_win32.cpp). On Windows the thread comes from the C
// runtime's _beginthreadex rather than std::thread: MinGW's std::thread
// goes through winpthreads, which under a steady churn of short detached
// threads now and then reports a thread as started that never runs, and
// the connection it was given then hangs with its socket open.
#pragma once

#include <functional>

#include "base/error.h"

namespace zentavo::os {

// Runs `work` once on a new detached thread. On failure (the system has no
// thread to give) `work` is destroyed unrun, on this thread, and the error
// says why.
base::Status startDetachedThread(std::move_only_function<void()> work);

}  // namespace zentavo::os
