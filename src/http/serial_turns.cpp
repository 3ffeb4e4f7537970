#include "http/serial_turns.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zentavo::http {

boost::asio::awaitable<void> SerialTurns::waitFor(std::uint64_t number) {
  while (current_ != number) {
    boost::asio::steady_timer wake(loop_, boost::asio::steady_timer::time_point::max());
    waiting_[number] = &wake;
    // Taken off the list however the wait ends, the coroutine's destruction
    // at exit included.
    struct Unlist {
      std::map<std::uint64_t, boost::asio::steady_timer*>& waiting;
      std::uint64_t number;
      ~Unlist() { waiting.erase(number); }
    } unlist{waiting_, number};
    co_await wake.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  }
}

void SerialTurns::finish(std::uint64_t number) {
  finishedEarly_.insert(number);
  while (finishedEarly_.erase(current_) != 0) ++current_;
  if (const auto next = waiting_.find(current_); next != waiting_.end()) next->second->cancel();
}

}  // namespace zentavo::http
