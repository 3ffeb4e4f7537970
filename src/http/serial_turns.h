// The order of the requests of serial routes, in two parts.
//
// A request's age is the order in which its header arrived (arrive()): the
// order its senders sent them in. A page's save in flight and the save it
// sends as it closes are such a pair, the second the newer.
//
// Its handler runs once its whole body has come, one handler at a time,
// in the order the bodies were complete (take(), then Turn::wait()). So a
// client that sends a header and stalls, or trickles its body, holds up no
// other request: its place in the queue is taken only when it is complete.
//
// What keeps an older document from replacing a newer one is the age: a
// request that changes state (any method but GET and HEAD) and that comes
// to run after a newer one has changed it is overtaken (Turn::overtaken()),
// and its handler is told so that it changes nothing. Its answer may then
// say it was taken, since the newer one stands where it would have.
//
// Everything here runs on the event loop's thread, so nothing is locked.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace zentavo::http {

class SerialTurns {
 public:
  // A request's age: larger is newer.
  using Age = std::uint64_t;

  // A place in the queue of handlers, held until the request has been
  // answered or has gone; destroying it lets the next turn run.
  class Turn {
   public:
    Turn(Turn&& other) noexcept
        : turns_(other.turns_), number_(other.number_), age_(other.age_) {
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

    // After wait(): whether a request newer than this one has already
    // changed the state.
    bool overtaken() const { return turns_->newestChange_ && *turns_->newestChange_ > age_; }

    // Records that this request changed the state.
    void changed() {
      if (!overtaken()) turns_->newestChange_ = age_;
    }

   private:
    friend class SerialTurns;
    Turn(SerialTurns& turns, std::uint64_t number, Age age)
        : turns_(&turns), number_(number), age_(age) {}
    SerialTurns* turns_;
    std::uint64_t number_;
    Age age_;
  };

  explicit SerialTurns(boost::asio::any_io_executor loop) : loop_(std::move(loop)) {}

  // The age of a request whose header has just arrived.
  Age arrive() { return nextAge_++; }

  // The next place in the queue, for a request of age `age` whose body
  // has come.
  Turn take(Age age) { return Turn(*this, next_++, age); }

 private:
  boost::asio::awaitable<void> waitFor(std::uint64_t number);
  void finish(std::uint64_t number);

  boost::asio::any_io_executor loop_;
  Age nextAge_ = 0;
  std::optional<Age> newestChange_;        // the newest request that changed the state
  std::uint64_t next_ = 0;                 // the number the next take() hands out
  std::uint64_t current_ = 0;              // the lowest turn that has not finished
  std::set<std::uint64_t> finishedEarly_;  // finished while an earlier one had not
  std::map<std::uint64_t, boost::asio::steady_timer*> waiting_;
};

}  // namespace zentavo::http
