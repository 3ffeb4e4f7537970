// The ceiling for bench/static: the least a server can do per request on
// this machine. One thread, epoll, non-blocking sockets; for every header
// section that arrives it writes one fixed reply of a 1 KiB body, without
// parsing, routing, files or dates. No real server can beat it, so the
// host's rate against it says how much of the machine the host leaves
// unused.
//
// Prints "127.0.0.1:<port>" on stdout, then serves until killed. Linux only,
// and a benchmark tool, not product code.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

std::string makeReply() {
  const std::string body(1024, 'x');
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
         "Last-Modified: Thu, 01 Jan 2026 00:00:00 GMT\r\nAccept-Ranges: bytes\r\n"
         "Date: Thu, 01 Jan 2026 00:00:00 GMT\r\nContent-Length: 1024\r\n\r\n" +
         body;
}

int listenOnLoopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4096) != 0) {
    std::perror("listen");
    return -1;
  }
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  std::printf("127.0.0.1:%u\n", ntohs(address.sin_port));
  std::fflush(stdout);
  return fd;
}

// Answers every whole header section in `pending`; false when the peer is
// gone.
bool answer(int fd, std::string& pending, const std::string& reply) {
  std::string out;
  std::size_t end;
  while ((end = pending.find("\r\n\r\n")) != std::string::npos) {
    pending.erase(0, end + 4);
    out += reply;
  }
  // Loopback takes a reply this small whole; a short write just closes.
  return out.empty() ||
         ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
}

}  // namespace

int main() {
  const std::string reply = makeReply();
  const int listener = listenOnLoopback();
  if (listener < 0) return 1;
  const int poll = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{EPOLLIN, {.fd = listener}};
  ::epoll_ctl(poll, EPOLL_CTL_ADD, listener, &event);
  std::unordered_map<int, std::string> pending;
  epoll_event ready[256];
  char buffer[16384];
  while (true) {
    const int count = ::epoll_wait(poll, ready, 256, -1);
    for (int i = 0; i < count; ++i) {
      const int fd = ready[i].data.fd;
      if (fd == listener) {
        int client;
        while ((client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >=
               0) {
          const int on = 1;
          ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
          epoll_event added{EPOLLIN, {.fd = client}};
          ::epoll_ctl(poll, EPOLL_CTL_ADD, client, &added);
        }
        continue;
      }
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EAGAIN) continue;
      std::string& bytes = pending[fd];
      if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
      if (got <= 0 || !answer(fd, bytes, reply)) {
        pending.erase(fd);
        ::close(fd);
      }
    }
  }
}
