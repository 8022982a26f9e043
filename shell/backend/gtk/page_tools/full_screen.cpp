/*
 * Flips a window into or out of full screen, going by GTK's own view of its current state.
 */
#include "page_tools/full_screen.h"

namespace shell::backend::gtk {

void toggle_full_screen(GtkWindow* window) {
  if (gtk_window_is_fullscreen(window)) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

}  // namespace shell::backend::gtk
