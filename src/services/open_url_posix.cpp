#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>

#include "os/detached_thread.h"
#include "services/open_url.h"

extern char** environ;

namespace zentavo::services {
namespace {

// xdg-open usually hands the URL to a running browser and exits at once,
// but some of its fallbacks run the browser in the foreground: the reply
// must not wait for that, so the child is reaped on a thread of its own.
void reapLater(pid_t pid) {
  auto reap = [pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
  };
  // No thread to spare: wait here rather than leave a zombie.
  if (!os::startDetachedThread(reap)) reap();
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0 on success, else an errno value.
  int prepare() {
    // Our sockets are not close-on-exec: a browser started by xdg-open
    // would otherwise hold the listener and the open connections for as
    // long as it runs. Its chatter has no place in our log stream either.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      const int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
      if (const int rc = posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", flags, 0)) {
        return rc;
      }
    }
    if (const int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1)) {
      return rc;
    }
    // The child starts with the signal state of a fresh login, not with
    // whatever the server blocked or ignored.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (const int rc = posix_spawnattr_setsigmask(&attributes_, &none)) return rc;
    if (const int rc = posix_spawnattr_setsigdefault(&attributes_, &defaults)) return rc;
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

base::Status openURLInBrowser(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) {
    return std::unexpected(base::Error::plain("text holds U+0000"));
  }
  SpawnSetup setup;
  if (const int rc = setup.prepare()) {
    return std::unexpected(
        base::Error::system(std::error_code(rc, std::generic_category()), "xdg-open"));
  }
  // No shell: the URL is one argument, whatever it holds.
  std::string program = "xdg-open";
  std::string argument(url);
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc =
      posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attributes(), argv, environ);
  if (rc != 0) {
    return std::unexpected(
        base::Error::system(std::error_code(rc, std::generic_category()), "xdg-open"));
  }
  reapLater(pid);
  return {};
}

}  // namespace zentavo::services
