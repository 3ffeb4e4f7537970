// The claim on Linux: a listening Unix socket in the abstract namespace,
// which has no file to leave behind and is gone the moment its process
// ends. bind decides between two starts at once: exactly one succeeds.
//
// The abstract namespace is shared by every user of the machine, so the
// address names the user too, and each side checks the other's credentials:
// a socket of another user is neither asked nor answered.
//
// A later start connects, sends kAsk and waits for one byte: kShown when
// the first copy has taken the request (kept, if its window does not exist
// yet), kClosing when it is going away. Then, and when the socket is bound
// but not yet listening, the later start tries again until it either wins
// the bind or is answered.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/instance.h"
#include "os/detached_thread.h"

namespace zentavo::app {
namespace {

constexpr char kAsk = 'f';
constexpr char kShown = 'y';
constexpr char kClosing = 'n';
constexpr int kBacklog = 16;
// A first copy that is closing takes as long as its last save to end; this
// many attempts wait some seconds for it before starting regardless.
constexpr int kAttempts = 250;
constexpr auto kRetryPause = std::chrono::milliseconds(20);
// Each answer is written at once by a thread that does nothing else; only a
// wedged peer lets this pass.
constexpr timeval kAnswerTimeout{1, 0};

class Socket {
 public:
  Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

struct Address {
  sockaddr_un value{};
  socklen_t length = 0;
};

// The leading NUL puts the name in the abstract namespace; its length, not
// a terminator, ends it.
Address abstractAddress(std::string_view name) {
  Address address;
  address.value.sun_family = AF_UNIX;
  const std::size_t size = std::min(name.size(), sizeof address.value.sun_path - 1);
  std::memcpy(address.value.sun_path + 1, name.data(), size);
  address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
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
      const Socket connection(fd);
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
  const Socket socket;
  if (socket.fd() < 0) return Asked::failed;
  limitWaits(socket.fd());
  if (::connect(socket.fd(), asSockaddr(address), address.length) != 0) {
    // Refused: bound but not listening yet, or just gone. A full backlog
    // makes the wait time out.
    if (errno == ECONNREFUSED || errno == EAGAIN || errno == EINTR) return Asked::again;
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

base::Error systemError(std::string_view context) {
  return base::Error::system(std::error_code(errno, std::system_category()), context);
}

base::Result<InstanceClaim> listenAsFirstCopy(Socket& socket) {
  if (::listen(socket.fd(), kBacklog) != 0) return std::unexpected(systemError("listen"));
  auto requests = std::make_shared<FrontRequests>();
  const int listener = socket.fd();
  base::Status started =
      os::startDetachedThread([listener, requests] { answerStarts(listener, requests); });
  if (!started) return std::unexpected(started.error());
  socket.release();  // open until the process ends: that is the claim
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
  const Address address =
      abstractAddress(instanceName(instanceKey(settings)) + "-" + std::to_string(::geteuid()));
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kRetryPause);
    Socket socket;
    if (socket.fd() < 0) return std::unexpected(systemError("socket"));
    if (::bind(socket.fd(), asSockaddr(address), address.length) == 0) {
      base::Result<InstanceClaim> claim = listenAsFirstCopy(socket);
      if (!claim) return std::unexpected(std::move(claim.error()));
      return std::optional<InstanceClaim>(std::move(*claim));
    }
    if (errno != EADDRINUSE) return std::unexpected(systemError("bind"));
    switch (askFirstCopy(address)) {
      case Asked::shown:
        return std::optional<InstanceClaim>();
      case Asked::again:
        continue;
      case Asked::foreign:
        return std::unexpected(base::Error::plain("the folder's claim belongs to another user"));
      case Asked::failed:
        return std::unexpected(systemError("connect"));
    }
  }
  return std::unexpected(
      base::Error::plain("the copy that holds the folder neither answers nor ends"));
}

}  // namespace zentavo::app
