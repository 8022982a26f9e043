#include "recovery/restart_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using shell::backend::gtk::RestartBudget;
using std::chrono::seconds;

TEST(RestartBudget, AllowsSoManyRestartsWithinTheSpanAndNoMore) {
  struct Case {
    const char* what;
    std::vector<int> at;  // seconds since the start of the run
    std::vector<bool> allowed;
  };
  const Case cases[] = {
      {"three at once", {0, 0, 0}, {true, true, true}},
      {"a fourth within the minute", {0, 10, 20, 59}, {true, true, true, false}},
      {"a fourth once the first is a minute old", {0, 10, 20, 60}, {true, true, true, true}},
      {"refusals are not counted", {0, 1, 2, 3, 4, 60, 60}, {true, true, true, false, false, true, false}},
      {"one a minute for ever", {0, 60, 120, 180, 240}, {true, true, true, true, true}},
      {"the span slides", {0, 30, 45, 65, 70, 80}, {true, true, true, true, false, false}},
  };
  for (const Case& c : cases) {
    RestartBudget budget(3, std::chrono::minutes(1));
    const RestartBudget::Clock::time_point start{seconds(1000)};
    std::vector<bool> allowed;
    for (int at : c.at) allowed.push_back(budget.take(start + seconds(at)));
    EXPECT_EQ(allowed, c.allowed) << c.what;
  }
}

}  // namespace
