// Runs a teardown step when the scope that armed it ends. Steps armed in one
// scope run in reverse order of arming, as C++ destroys locals.
#pragma once

#include <utility>

namespace zentavo::base {

template <class F>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(F step) : step_(std::move(step)) {}
  ~ScopeExit() { step_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F step_;
};

}  // namespace zentavo::base
