// The claim on Linux: an exclusive lock (flock) on a file in a folder of
// the user's alone, and beside it a listening Unix socket by which later
// starts ask the first copy for its window. The lock decides between two
// starts at once: exactly one gets it, and the kernel drops it the moment
// its process ends, crashed or not; the socket file a crash leaves behind
// is replaced by the next first copy, which holds the lock.
//
// The folder is $XDG_RUNTIME_DIR, or zentavo-UID in $TMPDIR (else /tmp)
// where that is unset,
// and is used only when it is a real folder (no link), owned by this user
// and closed to everyone else (mode 0700): no other user can then bind,
// connect to, fill or remove anything in it. Each side still checks the
// other's credentials on the socket.
//
// A later start connects, sends kAsk and waits for one byte: kShown when
// the first copy has taken the request (kept, if its window does not exist
// yet), kClosing when it is going away. Then, and while the first copy has
// the lock but is not listening yet, the later start tries again until it
// either takes the lock or is answered, for kClaimLimit at most.
//
// Every first copy also takes a lock on the settings folder itself, which a
// start without a claim needs (holdFolderAlone).

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/instance.h"
#include "os/detached_thread.h"

namespace zentavo::app {
namespace {

constexpr char kAsk = 'f';
constexpr char kShown = 'y';
constexpr char kClosing = 'n';
constexpr int kBacklog = 16;
constexpr auto kRetryPause = std::chrono::milliseconds(20);
// Each answer is written at once by a thread that does nothing else; only a
// wedged peer lets this pass.
constexpr timeval kAnswerTimeout{1, 0};

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&&) = delete;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Descriptor unixSocket() { return Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

base::Error systemError(std::string_view context) {
  return base::Error::system(std::error_code(errno, std::system_category()), context);
}

// A folder no other user can enter: a real folder, this user's, mode 0700.
base::Status checkPrivate(const std::string& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(systemError(folder));
  if (!S_ISDIR(info.st_mode)) {
    return std::unexpected(base::Error::plain(folder + " is not a folder"));
  }
  if (info.st_uid != ::geteuid()) {
    return std::unexpected(base::Error::plain(folder + " belongs to another user"));
  }
  if ((info.st_mode & 0777) != 0700) {
    return std::unexpected(base::Error::plain(folder + " is open to other users"));
  }
  return {};
}

base::Result<std::string> runtimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    std::string folder(runtime);
    if (base::Status checked = checkPrivate(folder); !checked) {
      return std::unexpected(checked.error());
    }
    return folder;
  }
  const char* temporary = std::getenv("TMPDIR");
  std::string folder = temporary != nullptr && *temporary ? temporary : "/tmp";
  folder += "/zentavo-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(systemError(folder));
  }
  if (base::Status checked = checkPrivate(folder); !checked) {
    return std::unexpected(checked.error());
  }
  return folder;
}

struct Address {
  sockaddr_un value{};
  socklen_t length = 0;
};

base::Result<Address> socketAddress(const std::string& path) {
  Address address;
  address.value.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.value.sun_path) {
    return std::unexpected(base::Error::plain(path + " is too long for a socket's name"));
  }
  std::memcpy(address.value.sun_path, path.c_str(), path.size() + 1);
  address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return address;
}

const sockaddr* asSockaddr(const Address& address) {
  return reinterpret_cast<const sockaddr*>(&address.value);
}

bool peerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

void limitWaits(int fd) {
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kAnswerTimeout, sizeof kAnswerTimeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kAnswerTimeout, sizeof kAnswerTimeout);
}

bool sendByte(int fd, char byte) { return ::send(fd, &byte, 1, MSG_NOSIGNAL) == 1; }

void answerOne(int fd, FrontRequests& requests) {
  if (!peerIsThisUser(fd)) return;
  limitWaits(fd);
  char asked = 0;
  if (::recv(fd, &asked, 1, 0) != 1 || asked != kAsk) return;
  sendByte(fd, requests.request() ? kShown : kClosing);
}

// The claim's thread, for the life of the process.
void answerStarts(int listener, const std::shared_ptr<FrontRequests>& requests) {
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      const Descriptor connection(fd);
      answerOne(fd, *requests);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      // Out of descriptors or memory for a moment: the start waits in the
      // backlog meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    return;
  }
}

enum class Asked { shown, again, foreign, failed };

Asked askFirstCopy(const Address& address) {
  const Descriptor socket = unixSocket();
  if (socket.fd() < 0) return Asked::failed;
  limitWaits(socket.fd());
  if (::connect(socket.fd(), asSockaddr(address), address.length) != 0) {
    // Not there yet (the first copy holds the lock but has not bound), or
    // not listening yet, or just gone.
    if (errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN || errno == EINTR) {
      return Asked::again;
    }
    return Asked::failed;
  }
  if (!peerIsThisUser(socket.fd())) return Asked::foreign;
  if (!sendByte(socket.fd(), kAsk)) return Asked::again;
  char answer = 0;
  const ssize_t got = ::recv(socket.fd(), &answer, 1, 0);
  if (got == 1) return answer == kShown ? Asked::shown : Asked::again;
  // No answer in time from a copy that is there: it holds the folder and
  // has the request in its queue; a second copy must not start beside it.
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Asked::shown;
  return Asked::again;  // closed without an answer: it is going away
}

// Takes the exclusive lock on `path` without waiting: the open descriptor,
// or -1 while another process holds it.
base::Result<Descriptor> tryLock(const std::string& path, int openFlags) {
  Descriptor file(::open(path.c_str(), openFlags | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (file.fd() < 0) return std::unexpected(systemError(path));
  if (::flock(file.fd(), LOCK_EX | LOCK_NB) == 0) return file;
  if (errno == EWOULDBLOCK) return Descriptor();
  return std::unexpected(systemError(path));
}

base::Result<Descriptor> lockSettingsFolder(const std::filesystem::path& settings) {
  std::filesystem::path folder = settings.parent_path();
  if (folder.empty()) folder = ".";
  return tryLock(folder.string(), O_RDONLY | O_DIRECTORY);
}

base::Result<InstanceClaim> listenAsFirstCopy(const std::string& path, const Address& address) {
  ::unlink(path.c_str());  // a crashed first copy's; the lock is ours now
  Descriptor socket = unixSocket();
  if (socket.fd() < 0) return std::unexpected(systemError("socket"));
  if (::bind(socket.fd(), asSockaddr(address), address.length) != 0) {
    return std::unexpected(systemError("bind " + path));
  }
  if (::listen(socket.fd(), kBacklog) != 0) return std::unexpected(systemError("listen"));
  auto requests = std::make_shared<FrontRequests>();
  const int listener = socket.fd();
  base::Status started =
      os::startDetachedThread([listener, requests] { answerStarts(listener, requests); });
  if (!started) return std::unexpected(started.error());
  socket.release();  // open until the process ends, as the lock is
  return InstanceClaim(std::move(requests));
}

}  // namespace

std::string instanceKey(const std::filesystem::path& settings) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(settings, ec);
  if (ec) canonical = std::filesystem::absolute(settings, ec).lexically_normal();
  return canonical.string();
}

base::Result<std::optional<InstanceClaim>> claimInstance(const std::filesystem::path& settings) {
  const base::Result<std::string> folder = runtimeFolder();
  if (!folder) return std::unexpected(folder.error());
  const std::string name = *folder + "/" + instanceName(instanceKey(settings));
  const std::string socketPath = name + ".socket";
  const base::Result<Address> address = socketAddress(socketPath);
  if (!address) return std::unexpected(address.error());
  const auto deadline = std::chrono::steady_clock::now() + kClaimLimit;
  for (bool first = true; std::chrono::steady_clock::now() < deadline; first = false) {
    if (!first) std::this_thread::sleep_for(kRetryPause);
    base::Result<Descriptor> lock = tryLock(name + ".lock", O_RDWR | O_CREAT);
    if (!lock) return std::unexpected(lock.error());
    if (lock->fd() >= 0) {
      base::Result<InstanceClaim> claim = listenAsFirstCopy(socketPath, *address);
      if (!claim) return std::unexpected(std::move(claim.error()));
      lock->release();  // held until the process ends: that is the claim
      // A start without a claim meets this one here; one that cannot take
      // this lock (another user's, on a shared folder) changes nothing.
      if (base::Result<Descriptor> alone = lockSettingsFolder(settings); alone) alone->release();
      return std::optional<InstanceClaim>(std::move(*claim));
    }
    switch (askFirstCopy(*address)) {
      case Asked::shown:
        return std::optional<InstanceClaim>();
      case Asked::again:
        continue;
      case Asked::foreign:
        return std::unexpected(base::Error::plain("the folder's claim belongs to another user"));
      case Asked::failed:
        return std::unexpected(systemError("connect " + socketPath));
    }
  }
  return std::unexpected(
      base::Error::plain("the copy that holds the folder neither answers nor ends"));
}

base::Status holdFolderAlone(const std::filesystem::path& settings) {
  base::Result<Descriptor> lock = lockSettingsFolder(settings);
  if (!lock) return std::unexpected(lock.error());
  if (lock->fd() < 0) {
    return std::unexpected(base::Error::plain("another copy runs on this folder"));
  }
  lock->release();  // held until the process ends
  return {};
}

void tellUser(std::string_view text) {
  std::fprintf(stderr, "Zentavo: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace zentavo::app
