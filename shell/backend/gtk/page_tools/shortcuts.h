// The keys and mouse buttons of a browser tab, on a window and its view:
// F5 / Ctrl+R reload, Shift+F5 / Ctrl+Shift+R (and Ctrl+F5) reload from the
// network, Alt+Left / Alt+Right and the mouse's back and forward buttons go
// through the history, Ctrl+plus / Ctrl+minus / Ctrl+0 and Ctrl+scroll zoom.
//
// They are taken before the page sees them, so no page can swallow them,
// and the page never gets those keys at all.
//
// On a local page only reload does anything (it starts the page's script
// again). The history never leads back into a local page: a step onto one
// does nothing, and the context menu does not offer it.
#pragma once

#include <gtk/gtk.h>

#include "view/view_state.h"

namespace shell::backend::gtk {

// On `where` (the window, or the view itself) for the view, which takes
// them only while it is shown.
void add_browser_keys(GtkWidget* where, ViewState& state);

// The context menu's Back and Forward, only where the keys would go
// (wiring/context_menu.h calls it).
void trim_menu_history(ViewState& state, WebKitContextMenu* menu);

}  // namespace shell::backend::gtk
