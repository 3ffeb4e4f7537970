// The connectivity endpoint: tells the page whether the internet can be
// reached, by opening one TCP connection to a well-known public host.
//
// - Only "GET" (byte for byte) probes; any other method is refused with 405
//   {"error":"method not allowed"} and nothing is dialled.
// - A GET answers 200 {"online":true} when the connection could be made and
//   200 {"online":false} when it could not, for whatever reason: a failed
//   probe is an answer, never an error reply.
// - One budget covers resolving the name and connecting. The connection is
//   closed as soon as it is made, with no byte sent or received.
// - Concurrent GETs share one probe: a GET that comes while a probe is in
//   flight gets that probe's answer, so a burst of requests makes one
//   connection attempt, not one each. No answer is kept once its probe is
//   over: the next GET probes afresh.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>

#include "http/message.h"

namespace zentavo::services {

struct ProbeEndpoint {
  std::string host;  // a name or a numeric address, IPv4 or IPv6
  std::string port;  // a service name or a number, "443"
  std::chrono::milliseconds timeout{2000};
};

// The product's probe: the same public host as the map pages, HTTPS port.
inline constexpr std::string_view kProbeHost = "www.google.com";
inline constexpr std::string_view kProbePort = "443";
inline constexpr std::chrono::milliseconds kProbeTimeout{2000};

// True when a TCP connection to `endpoint` was made within its timeout.
// Returns after about the timeout at the latest, even when the name
// resolution itself hangs. The addresses that the name resolves to are
// tried in turn, all within the one budget.
bool probeConnection(const ProbeEndpoint& endpoint);

// One probe in flight for any number of callers, on any threads.
class ProbeInFlight {
 public:
  // Runs `probe` and returns its answer, or, when another caller's probe is
  // already running, waits for that one's answer instead.
  bool run(const std::function<bool()>& probe);

  // Callers now waiting for someone else's probe.
  std::size_t sharing() const;

 private:
  mutable std::mutex mutex_;
  std::shared_future<bool> answer_;
  bool running_ = false;
  std::size_t sharing_ = 0;
};

// The handler that the route table registers for "/api/check-online".
http::Handler checkOnlineHandler();

// The same handler probing another endpoint (tests probe loopback).
http::Handler checkOnlineHandler(ProbeEndpoint endpoint);

}  // namespace zentavo::services
