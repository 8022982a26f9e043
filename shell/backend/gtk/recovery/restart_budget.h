// How many times something may be started again within a span of time: a
// crash that comes back at once must end in a message, not in a loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace shell::backend::gtk {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(std::size_t most, Clock::duration span) : most_(most), span_(span) {}

  // True, and counted, when fewer than `most` restarts were taken within the
  // `span` before `now`; false when the budget is spent.
  bool take(Clock::time_point now);

  std::size_t most() const { return most_; }
  Clock::duration span() const { return span_; }

 private:
  std::size_t most_;
  Clock::duration span_;
  std::deque<Clock::time_point> taken_;  // the last `most` restarts, oldest first
};

}  // namespace shell::backend::gtk
