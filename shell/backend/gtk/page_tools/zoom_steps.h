// A browser's zoom steps, from 30 % to 300 %: finer near 100 %, coarser far
// from it.
#pragma once

#include <array>

namespace shell::backend::gtk {

inline constexpr std::array kZoomSteps = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
inline constexpr double kSameZoom = 0.001;  // levels this close are one step

// The level one step in (`direction` > 0) or out (< 0) from `level`, within
// the steps; 1.0 for 0. A level between steps goes to the next one.
double zoom_step(double level, int direction);

}  // namespace shell::backend::gtk
