// One running copy per application folder. Two copies on one settings.json
// would each save their own whole document over the other's, so the first
// start of a folder claims it, and every later start asks the first copy to
// bring its window to the front and ends. Copies of different folders do not
// meet and run side by side.
//
// The claim is a kernel object named from a hash of the settings path, so
// that it dies with the process that holds it, crashed or not: a stale claim
// cannot stop a start. No other user of the computer can take, block or
// answer it. One implementation per platform:
// - instance_posix.cpp: a lock on a file in the user's own runtime folder,
//   and a Unix socket beside it that later starts connect to;
// - instance_win32.cpp: a mutex in the session's Local\ namespace, with an
//   event that carries the requests and a shared record of the first copy's
//   process id, to which the later start grants the foreground; all three
//   open to this user alone.
//
// A request that comes before the first copy has a window is kept until it
// has one (FrontRequests), so that no start is lost.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zentavo::app {

// 64-bit FNV-1a of `bytes`. Written here, not taken from std::hash or
// Boost's, whose values may change from one build to the next: copies of
// different versions on one folder must derive the same name.
std::uint64_t fnv1a64(std::string_view bytes);

// The name of the claim on the folder whose settings live at the path whose
// comparison form is `settingsKey` (see instanceKey): "zentavo-" followed by
// the 16 lower-case hexadecimal digits of its hash.
std::string instanceName(std::string_view settingsKey);

// The form of `settings` that two starts of one folder share: the canonical
// path as UTF-8, upper-cased on Windows, whose file systems ignore case.
// Falls back to the absolute clean path where the folder cannot be resolved.
std::string instanceKey(const std::filesystem::path& settings);

// The first copy's queue of requests to come to the front. Thread-safe. A
// request made before open waits for it; after close, none is taken.
class FrontRequests {
 public:
  // Takes one request: runs the handler now, or keeps the request for open.
  // False once closed: the copy is going away and shows no window any more.
  bool request();

  // Installs `bringToFront`, and runs it at once for a request kept.
  void open(std::function<void()> bringToFront);

  // From its return on, the handler is never running and never runs again.
  void close();

 private:
  std::mutex mutex_;
  std::function<void()> bringToFront_;
  bool pending_ = false;
  bool closed_ = false;
};

// The first copy's hold on its folder. The kernel objects behind it stay
// open until the process ends, whatever becomes of this handle, and later
// starts are answered on a thread of their own.
class InstanceClaim {
 public:
  explicit InstanceClaim(std::shared_ptr<FrontRequests> requests)
      : requests_(std::move(requests)) {}

  // From now on, and at once for a start that asked earlier, each later
  // start of the folder calls `bringToFront` on the claim's thread.
  void answer(std::function<void()> bringToFront) { requests_->open(std::move(bringToFront)); }

  // Stops calling the handler; later starts wait for this process to end.
  // Call before what the handler refers to goes.
  void stopAnswering() { requests_->close(); }

 private:
  std::shared_ptr<FrontRequests> requests_;
};

// How long a start may take to claim its folder or be answered by the copy
// that holds it.
inline constexpr std::chrono::milliseconds kClaimLimit{2000};

// Claims the folder whose settings live at `settings`. A claim: this is the
// first copy. nullopt: another copy holds the folder and has been asked to
// come to the front. An error, within kClaimLimit: no claim could be made or
// asked for (the user's runtime folder is open to others, the copy that
// holds the folder does not answer); the caller tells the user and starts
// only if holdFolderAlone succeeds.
base::Result<std::optional<InstanceClaim>> claimInstance(const std::filesystem::path& settings);

// For a start without a claim: holds, until the process ends, a lock on the
// settings folder itself that every first copy takes too. Fails when
// another copy runs on the folder, or where no such lock exists (Windows):
// then no copy may start without the claim.
base::Status holdFolderAlone(const std::filesystem::path& settings);

// Tells the user `text` at a start, before there is a window: a message
// box on Windows, standard error elsewhere.
void tellUser(std::string_view text);

}  // namespace zentavo::app
