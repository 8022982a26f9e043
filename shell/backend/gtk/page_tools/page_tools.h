// The page tools of every window that shows a site's page, the main window,
// popups and site windows alike: the find bar over the page
// (page_tools/find_bar.h), print, and the keys for them and for full screen
// (page_tools/page_keys.h).
//
// UI thread only.
#pragma once

#include "view/view_state.h"

namespace shell::backend::gtk {

// For the view of `state`'s window: its find bar, among the window's bars
// above the page, and the keys on the window.
void add_page_tools(ViewState& state);

}  // namespace shell::backend::gtk
