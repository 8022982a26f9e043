// The one look of the shell's own bars above and below the page: the
// permission question, the downloads, and every later one (a find bar, …).
// A bar draws the desktop theme's own background and text colours, light
// or dark as the user chose, so that it reads like the theme's own windows.
// A bar that drew nothing behind itself would show the window's background
// (the page's near-black) under the theme's dark text, at about 1.6:1.
//
// How a bar uses it: make_bar() gives it its widgets in that look (or, for
// a bar of another shape, one call of style_as_bar(outermost_widget) when
// the bar is made); nothing else. Inside a bar, GTK's "dim-label" and "error" label
// classes give the theme's dim and error text, moved towards the theme's
// text colour as far as a contrast of 4.5:1 on the bar's background needs,
// with a margin for thin strokes (text_contrast.h): use them, never colours
// of your own. Buttons keep the theme's look.
//
// UI thread only. The style follows a change of theme while the program
// runs.
#pragma once

#include <gtk/gtk.h>

namespace shell::backend::gtk {

// Gives `bar` (the bar's outermost widget) the look of the shell's bars.
void style_as_bar(GtkWidget* bar);

// Which edge of the page a bar stands at: its line is on the page's side.
enum class BarEdge { AbovePage, BelowPage };

struct BarWidgets {
  GtkWidget* revealer;  // what goes into the window; hidden at first
  GtkWidget* row;       // a horizontal box for the bar's content
};

// A bar in the shell's look and margins: a hidden revealer (no transition)
// over the styled bar, whose row has the class `css_class` and its children
// `spacing` pixels apart, with a line between the bar and the page.
BarWidgets make_bar(BarEdge edge, const char* css_class, int spacing);

}  // namespace shell::backend::gtk
