// Printing the page a view shows, as the page's own window.print() does:
// GTK's print dialog over the view's window, then the engine prints what
// the user chose.
//
// UI thread only.
#pragma once

#include <webkit/webkit.h>

namespace shell::backend::gtk {

// Opens the print dialog for `view`'s page as soon as the loop is idle, and
// returns at once; the printing itself goes on after the dialog, on its
// own. While one dialog is open, another request does nothing.
void print_page(WebKitWebView* view);

}  // namespace shell::backend::gtk
