#include "local_page/ui_release.h"

namespace shell::backend::gtk {
namespace {

struct PendingRelease {
  gpointer object;
  void (*release)(gpointer);
};

gboolean run_release(gpointer data) {
  auto* pending = static_cast<PendingRelease*>(data);
  pending->release(pending->object);
  delete pending;
  return G_SOURCE_REMOVE;
}

}  // namespace

void release_on_ui_thread(gpointer object, void (*release)(gpointer)) {
  if (g_main_context_is_owner(g_main_context_default())) {
    release(object);
    return;
  }
  // g_idle_add, not g_main_context_invoke: the latter runs the callback on
  // the caller's thread when no loop owns the context.
  g_idle_add(run_release, new PendingRelease{object, release});
}

}  // namespace shell::backend::gtk
