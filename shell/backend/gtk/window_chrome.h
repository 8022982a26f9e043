// How a toplevel window looks before and around its page: its icon, its
// place on the screen, and the colour behind the page until it paints.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "shell/context.h"

namespace shell::backend::gtk {

// Sets the window's icon from pixels once it has a surface, and centres it
// on X11 at `width` × `height` when `center` is set. `icon`'s pixels must
// outlive the window.
void dress_window(GtkWindow* window, const Icon& icon, bool center, int width, int height);

// "#rrggbb" in the web view and in the window around it; empty keeps the
// toolkit's default.
void set_background(GtkWidget* window, WebKitWebView* view, const std::string& color);

}  // namespace shell::backend::gtk
