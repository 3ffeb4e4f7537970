// zentavo-bench-settings: round trips of the settings endpoint, a POST of a
// page-sized document followed by a GET of it, over keep-alive loopback
// connections to the real server (listener, guard, route table, handler).
//
//   zentavo-bench-settings [--seconds S] [--max N] [DIR...]
//
// For each settings folder DIR (by default /dev/shm, a tmpfs, and the
// program's own folder in the build tree, on the disk) and for 1 and 8
// connections, runs for S seconds (default 3) or N round trips per
// connection (default 20000), whichever ends first, and prints round trips
// per second and the 50th and 99th percentile of a round trip, and the
// 99th of its POST and of its GET.
// A save flushes its file to the device, so the two folders show what the
// flush costs.
#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "http/listener.h"
#include "app/product_routes.h"
#include "services/settings.h"

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// About what the page keeps: a dozen clocks and a few preferences.
std::string settingsDocument(int round) {
  // The round number is part of the document, so two rounds of a run never post the same bytes.
  std::string body = R"({"theme":"dark","format24h":true,"round":)" + std::to_string(round) +
                     R"(,"clocks":[)";
  const char* cities[] = {"Tokyo", "London", "New York", "Sydney", "Berlin", "São Paulo",
                          "Nairobi", "Mumbai", "Reykjavík", "Honolulu", "Santiago", "Seoul"};
  // The bound matches the twelve names above. Offsets run from 0 * 60 - 300 = -300 to 11 * 60 -
  // 300 = 360.
  for (int i = 0; i < 12; ++i) {
    if (i > 0) body += ',';
    body += R"({"city":")" + std::string(cities[i]) + R"(","zone":"Area/Zone)" +
            std::to_string(i) + R"(","offset":)" + std::to_string(i * 60 - 300) +
            R"(,"pinned":false,"label":"<home & away>"})";
  }
  body += "]}";
  return body;
}

// One blocking keep-alive connection, used by a single thread. Requests are not pipelined:
// exchange() reads a whole reply before it returns, which leaves buffer_ empty for the next one.
// Failures on the socket are thrown as exceptions.
class Connection {
 public:
  Connection(unsigned short port, std::string host) : socket_(io_), host_(std::move(host)) {
    socket_.connect({asio::ip::make_address_v4("127.0.0.1"), port});
    socket_.set_option(asio::ip::tcp::no_delay(true));
  }

  // Sends one request and reads its reply; returns the status.
  unsigned exchange(std::string_view method, std::string_view body) {
    std::string request(method);
    request += " /api/settings HTTP/1.1\r\nHost: " + host_ + "\r\n";
    if (method == "POST") {
      request += "Content-Type: application/json\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n";
    }
    // The blank line ends the header section. A GET arrives here with an empty body and no
    // Content-Length, so nothing follows it.
    request += "\r\n";
    request += body;
    asio::write(socket_, asio::buffer(request));

    // read_until may read past the blank line. headEnd counts the head alone, and the body bytes
    // that came with it stay in buffer_.
    const std::size_t headEnd = asio::read_until(socket_, buffer_, "\r\n\r\n");
    std::string head(asio::buffers_begin(buffer_.data()),
                     asio::buffers_begin(buffer_.data()) + static_cast<std::ptrdiff_t>(headEnd));
    buffer_.consume(headEnd);
    // In "HTTP/1.1 200 OK" the status starts at offset 9 and is three characters long.
    const unsigned status = static_cast<unsigned>(std::stoul(head.substr(9, 3)));
    std::size_t length = 0;
    // Starting at the first line break skips the status line. Each `line` runs on to the end of
    // the head, not to its own end; that is enough, since the name is compared as a prefix and
    // stoul stops at the first character after the digits.
    for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
      const std::string_view line = std::string_view(head).substr(at + 2);
      constexpr std::string_view name = "content-length:";
      if (line.size() > name.size() &&
          std::equal(name.begin(), name.end(), line.begin(),
                     [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
        length = std::stoul(std::string(line.substr(name.size())));
      }
    }
    // Only the missing part is read. With a length of 1000 and 300 bytes already buffered this
    // asks for 700; asking for more would block, as the server sends nothing further until the
    // next request.
    if (buffer_.size() < length) asio::read(socket_, buffer_, asio::transfer_exactly(length - buffer_.size()));
    // Without this the next exchange would take the old body for the start of its reply's head.
    buffer_.consume(length);
    return status;
  }

 private:
  // Declared before the socket, which is constructed from it and must be destroyed first.
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  asio::streambuf buffer_;
  std::string host_;
};

// The three vectors grow together: the same index in each belongs to the same round trip.
struct Samples {
  std::vector<double> roundTrip, post, get;  // microseconds
};

// Takes a copy, so sorting leaves the caller's samples in their order. The index is rounded down
// without interpolation: for 200 values and p = 0.99 it is 0.99 * 199 = 197.01, so values[197]. A
// run without samples gives 0.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[index];
}

// Measures one folder with one number of connections: starts a server of its own, lets one thread
// per connection time its round trips, then merges the samples and prints a line. Throws when the
// server cannot start; errors inside a client thread are counted instead.
void run(const fs::path& dir, int connections, double seconds, int maxRounds) {
  const fs::path settings = dir / "zentavo-bench-settings.json";
  // Each run starts without a saved document, whatever an earlier run left behind. A file that
  // does not exist is no error here.
  fs::remove(settings);
  const fs::path empty = fs::temp_directory_path() / "zentavo-bench-empty";
  fs::create_directories(empty);

  auto listener = zentavo::http::Listener::open();
  if (!listener) throw std::runtime_error(listener.error().message);
  zentavo::app::Services handlers;
  handlers.settings = zentavo::services::settingsHandler(settings);
  handlers.settingsBodyLimit = zentavo::services::kSettingsBodyLimit;
  auto routes = std::make_shared<const zentavo::http::RouteTable>(
      zentavo::app::buildRouteTable(empty, empty, std::move(handlers)));
  if (auto started = zentavo::http::startServer(*listener, routes); !started) {
    throw std::runtime_error(started.error().message);
  }

  // Sized in full before the threads start, so the elements never move. Each thread writes its own
  // element alone and needs no lock; `failures` is shared by all of them and therefore atomic.
  std::vector<Samples> samples(static_cast<std::size_t>(connections));
  std::atomic<int> failures{0};
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&, c] {
      // An exception that left the thread's function would end the whole process through
      // std::terminate.
      try {
        Connection connection(listener->port(), listener->localAddress());
        Samples& mine = samples[static_cast<std::size_t>(c)];
        // The deadline is tested between rounds, so a round trip that has begun is finished and
        // still counted.
        for (int round = 0; round < maxRounds && Clock::now() < deadline; ++round) {
          // Gives each connection its own range of numbers: with 20000 rounds, connection 2 counts
          // from 40000. The document is built before t0, so its cost stays out of the samples.
          const std::string body = settingsDocument(c * maxRounds + round);
          const auto t0 = Clock::now();
          // A reply with another status counts as a failure, but its time is still recorded.
          if (connection.exchange("POST", body) != 200) ++failures;
          const auto t1 = Clock::now();
          if (connection.exchange("GET", {}) != 200) ++failures;
          const auto t2 = Clock::now();
          auto us = [](auto d) { return std::chrono::duration<double, std::micro>(d).count(); };
          mine.post.push_back(us(t1 - t0));
          mine.get.push_back(us(t2 - t1));
          mine.roundTrip.push_back(us(t2 - t0));
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "connection %d: %s\n", c, e.what());
        ++failures;
      }
    });
  }
  // The samples may be read once the threads have ended; the listener also stays open until then.
  for (auto& thread : threads) thread.join();
  // Wall time from before the threads were created, so it includes connecting and the last rounds
  // past the deadline.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  listener->close();

  Samples all;
  for (const Samples& s : samples) {
    all.roundTrip.insert(all.roundTrip.end(), s.roundTrip.begin(), s.roundTrip.end());
    all.post.insert(all.post.end(), s.post.begin(), s.post.end());
    all.get.insert(all.get.end(), s.get.begin(), s.get.end());
  }
  // The rate is for all connections together: 8 connections with 10000 round trips each in 4 s
  // print 20000 rt/s.
  std::printf(
      "%-28s conns=%d  round trips=%6zu  %8.0f rt/s  rt p50=%7.0fus p99=%7.0fus  "
      "POST p99=%7.0fus  GET p99=%5.0fus  failures=%d\n",
      dir.string().c_str(), connections, all.roundTrip.size(),
      static_cast<double>(all.roundTrip.size()) / elapsed, percentile(all.roundTrip, 0.5),
      percentile(all.roundTrip, 0.99), percentile(all.post, 0.99), percentile(all.get, 0.99),
      failures.load());
  // Shows each line as its run ends, even when stdout is a pipe or a file.
  std::fflush(stdout);
  fs::remove(settings);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  int maxRounds = 20000;
  std::vector<fs::path> dirs;
  // An option that comes last, without its value, fails the `i + 1 < argc` test and is taken as a
  // folder name.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--max" && i + 1 < argc) {
      maxRounds = std::atoi(argv[++i]);
    } else {
      dirs.emplace_back(arg);
    }
  }
  if (dirs.empty()) {
    if (fs::is_directory("/dev/shm")) dirs.emplace_back("/dev/shm");
    // Normalizing drops the "." that a start as ./name leaves in the absolute path.
    dirs.push_back(fs::absolute(argv[0]).parent_path().lexically_normal());
  }
  // The size is that of round 0; later documents are longer by the extra digits of their round
  // number.
  std::printf("settings endpoint: POST (about %zu bytes) then GET, keep-alive, %.1f s per run\n",
              settingsDocument(0).size(), seconds);
  try {
    for (const fs::path& dir : dirs) {
      for (int connections : {1, 8}) run(dir, connections, seconds, maxRounds);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
