// Printing the page a view shows: GTK's print dialog over the view's
// window, then the engine prints with what the user chose. The shell runs
// the dialog itself, for Ctrl+P and for the page's own window.print()
// alike: the engine's own dialog warns on its way out when closed with
// Escape.
//
// One dialog at a time, for the whole program: while one is open, another
// request does nothing. The dialog is modal over its window and goes with
// it; it does not block, and the printing goes on after it, on its own.
//
// UI thread only.
#pragma once

#include <webkit/webkit.h>

namespace shell::backend::gtk {

// Opens the print dialog for `view`'s page as soon as the loop is idle, and
// returns at once.
void print_page(WebKitWebView* view);

// Makes the page's own window.print() open the same dialog. Call it once,
// before anything loads in the view.
void print_when_page_asks(WebKitWebView* view);

}  // namespace shell::backend::gtk
