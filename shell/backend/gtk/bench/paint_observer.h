// Benchmark builds only (CMake option SHELL_OBSERVE_FIRST_PAINT, off by
// default): a way for bench/ to see when a web view's page first paints,
// without a log or a command line in the product.
//
// When the option is on and the environment names a file in
// SHELL_FIRST_PAINT_FILE, every top-level page shown in `view` appends
// "<CLOCK_MONOTONIC ns> <address>" to that file once it has had two
// animation frames after its document was parsed: the first frame is then
// drawn. With SHELL_ROAD_FILE, the view's loads and first paints go to the
// road's record as well (road_log.h). Otherwise this does nothing. UI thread
// only.
#pragma once

#include <webkit/webkit.h>

namespace shell::backend::gtk {

#ifdef SHELL_OBSERVE_FIRST_PAINT
void observe_first_paint(WebKitWebView* view);
#else
inline void observe_first_paint(WebKitWebView*) {}
#endif

}  // namespace shell::backend::gtk
