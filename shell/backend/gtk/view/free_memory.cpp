#include "view/free_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace shell::backend::gtk {
namespace {

// Long enough for the new page's first frames, which take buffers again.
constexpr guint kSettleSeconds = 3;

guint pending_release = 0;

gboolean release(gpointer) {
  pending_release = 0;
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (pending_release) g_source_remove(pending_release);
  // At low priority, so that a release never delays input or a frame.
  pending_release = g_timeout_add_seconds_full(G_PRIORITY_LOW, kSettleSeconds, release, nullptr, nullptr);
}

}  // namespace

void release_free_memory_after_navigations(ViewState& state) {
  g_signal_connect(state.view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace shell::backend::gtk
