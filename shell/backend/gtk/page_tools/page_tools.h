// The page tools of every window that shows a site's page, the main window
// and popups alike: the find bar over the page (page_tools/find_bar.h), print, and
// the keys for them and for full screen (page_tools/page_keys.h).
//
// A main view gets them when it is wired (wiring/view_wiring.cpp), its find bar
// in its window's parts, placed with the window's other bars. A popup's
// window is made only when its page is ready to show (navigation/popups.h),
// so a popup gets them then, its find bar in its own view state.
//
// UI thread only.
#pragma once

#include <gtk/gtk.h>

#include "view/view_state.h"

namespace shell::backend::gtk {

// For the main view of `main`'s window: its find bar, and the keys on the
// window.
void add_page_tools(ViewState& main);

// For a popup, once `window` is made for it: its find bar over its view, and
// the keys on `window`. Returns what the window shows: the view under its bar.
GtkWidget* add_page_tools_to_popup(ViewState& popup, GtkWindow* window);

}  // namespace shell::backend::gtk
