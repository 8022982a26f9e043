// How a toplevel window looks before and around its page: the declared
// window settings, its icon, its place on the screen, and the colour behind
// the page until it paints.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "shell/context.h"

namespace shell::backend::gtk {

// Carries out `config` on `window`: title, size, the minimum size (on
// `page`, the window's web view), resizing, decorations, the close button,
// maximized and fullscreen; then shows the window when it is visible, asking
// for the focus only when `focus` is set. Call it once the window is put
// together, as showing realizes it. GTK 4 calls only, so it holds on X11
// and Wayland alike.
void apply_window_declaration(GtkWindow* window, GtkWidget* page, const WindowConfig& config);

// Sets the window's icon from pixels once it has a surface, and centres it
// on X11 at `width` × `height` when `center` is set. `icon`'s pixels must
// outlive the window.
void dress_window(GtkWindow* window, const Icon& icon, bool center, int width, int height);

// The same for a window a page opened beside `opener`: the program's icon,
// and on X11 a place a step on from the opener's, as a cascade (elsewhere
// the desktop places it).
void dress_opened_window(GtkWindow* window, const Icon& icon, GtkWindow* opener);

// "#rrggbb" in the web view and in the window around it; empty keeps the
// toolkit's default.
void set_background(GtkWidget* window, WebKitWebView* view, const std::string& color);

}  // namespace shell::backend::gtk
