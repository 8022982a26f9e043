// One popup per press: which window.open calls a view's presses let through.
#include "common/user_activation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using shell::backend::gtk::kActivationLifetime;
using shell::backend::gtk::UserActivation;

// Step times are in microseconds, so this is one second.
constexpr std::int64_t kSecond = 1'000'000;

TEST(UserActivation, OnePopupPerPressWhileThePressLasts) {
  struct Step {
    bool press;          // a press, or else a window.open call
    std::int64_t at;     // microseconds
    bool opens = false;  // for a call
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"no press, no popup", {{false, 0}, {false, 10 * kSecond}}},
      {"twenty calls of one click open one",
       {{true, 0},   {false, 1, true}, {false, 2},  {false, 3},  {false, 4},  {false, 5},  {false, 6},
        {false, 7},  {false, 8},       {false, 9},  {false, 10}, {false, 11}, {false, 12}, {false, 13},
        {false, 14}, {false, 15},      {false, 16}, {false, 17}, {false, 18}, {false, 19}, {false, 20}}},
      {"a sign-in button that awaits a fetch first", {{true, 0}, {false, 4 * kSecond, true}}},
      {"at the last moment of a press", {{true, 0}, {false, kActivationLifetime, true}}},
      {"a press too long ago", {{true, 0}, {false, kActivationLifetime + 1}}},
      {"each press its own popup",
       {{true, 0}, {false, 1, true}, {false, 2}, {true, kSecond}, {false, kSecond + 1, true}}},
      {"presses do not add up", {{true, 0}, {true, 1}, {true, 2}, {false, 3, true}, {false, 4}}},
  };
  // Each case starts from a fresh UserActivation. A press records its time, and consume says
  // whether a call at that time opens a popup, using up the press when it does. "at the last
  // moment" shows a call exactly kActivationLifetime after the press still opens, while one
  // microsecond later does not. "presses do not add up" shows three presses still give one popup.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserActivation activation;
    int call = 0;
    for (const auto& step : c.steps) {
      if (step.press) {
        activation.press(step.at);
        continue;
      }
      // Only window.open calls are counted, so a failure names the call by its place among the
      // calls.
      EXPECT_EQ(activation.consume(step.at), step.opens) << "call " << ++call;
    }
  }
}

}  // namespace
