// Whether this machine has a GPU that the web view can render with, and how
// the windows are drawn without one.
#pragma once

#include <gdk/gdk.h>

namespace shell::backend::gtk {

// True when `dri_dir` holds a DRM render node (renderD*) that this process
// may open for reading and writing: without one, GL runs in software.
bool has_gpu_render_node(const char* dri_dir = "/dev/dri");

// Has GTK draw the windows of `display` with its Cairo renderer, unless the
// user named a renderer in GSK_RENDERER. Call it before the first window is
// realized, on a machine without a GPU: there GTK's GL renderer runs on
// Mesa's software rasteriser, which takes each frame of the window as a
// window-sized texture from the C library's heap and keeps LLVM's shader
// compiler in the process; the heap then grows for minutes by the textures
// it keeps and cannot hand back. GTK itself passes over GL renderers on a
// software GL from version 4.14 on.
void draw_windows_without_gl(GdkDisplay* display);

}  // namespace shell::backend::gtk
