// Counts the requests of serial routes from the moment their header has
// arrived until their handler has answered, so that teardown can wait for
// a save still on its way to the disk (Listener::drain).
//
// A request is counted before its body is read: a save whose body is still
// arriving when the window closes is waited for too. Passes are taken and
// released on the event loop; waitIdle() is called from any other thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zentavo::http {

class WorkGate {
 public:
  // Holds the gate busy for as long as it lives.
  class Pass {
   public:
    explicit Pass(WorkGate& gate) : gate_(&gate) { gate_->enter(); }
    ~Pass() {
      if (gate_) gate_->leave();
    }
    Pass(Pass&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    Pass& operator=(Pass&&) = delete;

   private:
    WorkGate* gate_;
  };

  // True once no pass is held; false when `limit` ran out first.
  bool waitIdle(std::chrono::milliseconds limit);

 private:
  void enter();
  void leave();

  std::mutex mutex_;
  std::condition_variable idle_;
  int held_ = 0;
};

}  // namespace zentavo::http
