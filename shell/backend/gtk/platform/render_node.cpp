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

}  // namespace shell::backend::gtk
