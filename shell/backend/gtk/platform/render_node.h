// Whether this machine has a GPU that the web view can render with.
#pragma once

namespace shell::backend::gtk {

// True when `dri_dir` holds a DRM render node (renderD*) that this process
// may open for reading and writing: without one, GL runs in software.
bool has_gpu_render_node(const char* dri_dir = "/dev/dri");

}  // namespace shell::backend::gtk
