/*
 * Moves a level one step along kZoomSteps, treating a level within kSameZoom of a step as on it.
 */
#include "page_tools/zoom_steps.h"

#include <iterator>

namespace shell::backend::gtk {

double zoom_step(double level, int direction) {
  if (direction == 0) return 1.0;
  if (direction > 0) {
    for (double step : kZoomSteps) {
      // From 1.1, the step 1.1 fails this margin, so stepping in gives 1.25.
      if (step > level + kSameZoom) return step;
    }
    return kZoomSteps.back();
  }
  for (auto step = std::rbegin(kZoomSteps); step != std::rend(kZoomSteps); ++step) {
    if (*step < level - kSameZoom) return *step;
  }
  return kZoomSteps.front();
}

}  // namespace shell::backend::gtk
