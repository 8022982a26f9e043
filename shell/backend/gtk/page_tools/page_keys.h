// The keys of the page tools: F11, the window's full screen, which the window
// takes before the page as a browser does; and those a page may keep for
// itself: Ctrl+F (find), F3 and Ctrl+G (the next match), Shift+F3 and
// Ctrl+Shift+G (the previous one), and Ctrl+P (print). As in a browser, the
// page gets these first; a page that handles
// one itself (preventDefault, as web mail and document editors do) keeps
// it, and only a key the page leaves alone reaches the window: the engine
// hands keys the page did not take back to the widgets above the view,
// where these wait in the bubble phase. (Reload, history and zoom are taken
// before the page instead: page_tools/shortcuts.h. Which key is which:
// page_tools/key_table.h.)
//
// Over a local page none of these does anything; F11 works on any.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform.h"
#include "page_tools/find_bar.h"

namespace shell::backend::gtk {

// On `window` (the one that holds `view` and `find`), for `view`'s page.
// `origin` and `find` must outlive the window's key events. UI thread.
void add_page_keys(GtkWindow* window, WebKitWebView* view, const LocalOrigin& origin, FindBar& find);

// Ctrl+W closes `window`, as a browser closes a tab: taken before the page,
// which cannot keep it. For the windows pages open, never for a main
// window, whose end is the program's.
void add_close_key(GtkWindow* window);

}  // namespace shell::backend::gtk
