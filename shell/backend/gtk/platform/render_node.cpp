#include "platform/render_node.h"

#include <unistd.h>

#include <glib.h>

namespace shell::backend::gtk {

bool has_gpu_render_node(const char* dri_dir) {
  GDir* dir = g_dir_open(dri_dir, 0, nullptr);
  if (dir == nullptr) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (!g_str_has_prefix(name, "renderD")) continue;
    gchar* path = g_build_filename(dri_dir, name, nullptr);
    found = access(path, R_OK | W_OK) == 0;
    g_free(path);
    if (found) break;
  }
  g_dir_close(dir);
  return found;
}

void draw_windows_without_gl(GdkDisplay* display) {
  if (display == nullptr || g_getenv("GSK_RENDERER") != nullptr) return;
  // GTK reads a renderer named on the display before its environment
  // variable, as its inspector names its own. Unlike setting the variable,
  // this reaches no other program the process starts.
  g_object_set_data(G_OBJECT(display), "gsk-renderer", const_cast<char*>("cairo"));
}

}  // namespace shell::backend::gtk
