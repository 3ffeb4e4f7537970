// The order in which the requests of serial routes run: the order in which
// their headers arrived. A request takes its turn once its header has been
// read, and its handler runs only after every request that took an earlier
// turn has been answered or has gone, so a save whose body is still on the
// wire when a later, smaller one is complete is not overtaken by it. (A
// page's save in flight and the save it sends as it closes are such a pair.)
//
// The price is that a client which sends a header and then stalls holds up
// the later serial requests until the connection's body time-out ends it;
// only the user's own pages and processes get that far.
//
// Everything here runs on the event loop's thread, so nothing is locked.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <map>
#include <set>

namespace zentavo::http {

class SerialTurns {
 public:
  // A place in the order, held until the request has been answered or has
  // gone; destroying it lets the next turn run.
  class Turn {
   public:
    Turn(Turn&& other) noexcept : turns_(other.turns_), number_(other.number_) {
      other.turns_ = nullptr;
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (turns_) turns_->finish(number_);
    }

    // Completes once every earlier turn has finished.
    boost::asio::awaitable<void> wait() { return turns_->waitFor(number_); }

   private:
    friend class SerialTurns;
    Turn(SerialTurns& turns, std::uint64_t number) : turns_(&turns), number_(number) {}
    SerialTurns* turns_;
    std::uint64_t number_;
  };

  explicit SerialTurns(boost::asio::any_io_executor loop) : loop_(std::move(loop)) {}

  Turn take() { return Turn(*this, next_++); }

 private:
  boost::asio::awaitable<void> waitFor(std::uint64_t number);
  void finish(std::uint64_t number);

  boost::asio::any_io_executor loop_;
  std::uint64_t next_ = 0;                 // the number the next take() hands out
  std::uint64_t current_ = 0;              // the lowest turn that has not finished
  std::set<std::uint64_t> finishedEarly_;  // finished while an earlier one had not
  std::map<std::uint64_t, boost::asio::steady_timer*> waiting_;
};

}  // namespace zentavo::http
