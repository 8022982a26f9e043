// The window's full screen, which F11 turns on and off (page_tools/page_keys.h):
// on, the window fills its screen without its frame; off, it has the size and
// place it had before.
//
// A page's own full screen (the Fullscreen API) is the engine's and fills the
// window's screen as well; Escape leaves it, as the engine decides.
//
// UI thread only.
#pragma once

#include <gtk/gtk.h>

namespace shell::backend::gtk {

// Full screen if `window` is not, back to its size if it is.
void toggle_full_screen(GtkWindow* window);

}  // namespace shell::backend::gtk
