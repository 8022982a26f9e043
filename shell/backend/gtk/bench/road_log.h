// Benchmark builds only (CMake option SHELL_OBSERVE_FIRST_PAINT, off by
// default): the road to the site on one clock, for bench/.
//
// When the environment names a file in SHELL_ROAD_FILE, each event appends
// "<CLOCK_MONOTONIC ns> <event> <detail>" to it: the shell's and the app's
// marks (shell/marks.h, through the hook that the bench build fills), each
// web process the engine starts, and each view's loads and first paints
// (paint_observer.h). Otherwise nothing is written. The reference program
// writes its own events through log_road_event() alike.
#pragma once

#include <string_view>

namespace shell::backend::gtk {

#ifdef SHELL_OBSERVE_FIRST_PAINT
// Any thread.
void log_road_event(std::string_view event, std::string_view detail);
// Follows the engine's web processes. UI thread, once, before any view
// exists. (The shell's mark hook is filled as the process starts.)
void observe_road();
#else
inline void observe_road() {}
#endif

}  // namespace shell::backend::gtk
