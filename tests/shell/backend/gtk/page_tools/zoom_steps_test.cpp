// The zoom's steps in and out, as a browser has them.
#include "page_tools/zoom_steps.h"

#include <gtest/gtest.h>

namespace {

using shell::backend::gtk::zoom_step;

TEST(ZoomStep, StepsInAndOutWithinThirtyToThreeHundredPercent) {
  const struct {
    double level;
    int direction;
    double next;
  } cases[] = {
      {1.0, +1, 1.1},   {1.0, -1, 0.9},   {1.1, +1, 1.25},  {0.9, -1, 0.8},   {0.5, -1, 0.3},
      {0.3, -1, 0.3},   // the smallest stays
      {3.0, +1, 3.0},   // the largest stays
      {2.5, +1, 3.0},   {0.3, +1, 0.5},
      {1.05, +1, 1.1},  // between steps: to the next one each way
      {1.05, -1, 1.0},
      {1.1005, +1, 1.25},  // within a thousandth of a step is that step
      {0.1, +1, 0.3},   // below the steps, from a hand-edited store
      {9.0, -1, 3.0},   // above them
      {2.0, 0, 1.0},    // 0 goes back to 100 %
      {0.3, 0, 1.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(zoom_step(c.level, c.direction), c.next) << c.level << " by " << c.direction;
  }
}

}  // namespace
