/*
 * A sliding window: times older than the span drop off before the count meets the limit.
 */
#include "recovery/restart_budget.h"

namespace shell::backend::gtk {

bool RestartBudget::take(Clock::time_point now) {
  while (!taken_.empty() && now - taken_.front() >= span_) taken_.pop_front();
  if (taken_.size() >= most_) return false;
  taken_.push_back(now);
  return true;
}

}  // namespace shell::backend::gtk
