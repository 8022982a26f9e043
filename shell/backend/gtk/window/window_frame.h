// The toplevel around a window's page, the same for every window the shell
// makes: the bars the window's rows made (the permission question and the
// find bar above the page, the downloads below it), each taking room of its
// own so that none covers the page or another.
//
// UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "view/view_state.h"

namespace shell::backend::gtk {

// A window's parts with its toplevel made (not shown yet), which forgets
// the toplevel once it is destroyed.
std::shared_ptr<WindowParts> make_window_parts();

// Puts `page` (a view, or the widget that holds a window's views) into
// `parts`' window between its bars.
void frame_page(WindowParts& parts, GtkWidget* page);

}  // namespace shell::backend::gtk
