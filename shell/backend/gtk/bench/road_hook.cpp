// The shell's side of the road's record: its marks, and the web processes
// that the default context starts.
#include <webkit/webkit.h>

#include <cstdlib>

#include "bench/road_log.h"
#include "shell/marks.h"

namespace shell::backend::gtk {
namespace {

void on_web_process(WebKitWebContext*, gpointer) { log_road_event("web-process-requested", ""); }

// Filled as the process starts, before main(): the app's first probe begins
// before the toolkit does, and its marks count too.
const bool hook_filled = [] {
  if (std::getenv("SHELL_ROAD_FILE") != nullptr) set_mark_hook(&log_road_event);
  return true;
}();

}  // namespace

void observe_road() {
  if (std::getenv("SHELL_ROAD_FILE") == nullptr) return;
  g_signal_connect(webkit_web_context_get_default(), "initialize-web-process-extensions", G_CALLBACK(on_web_process),
                   nullptr);
}

}  // namespace shell::backend::gtk
