// Window placement on X11, kept apart because Xlib's macros (Status, None,
// Window) clash with ordinary C++ names.
#pragma once

#include <gdk/gdk.h>

namespace shell::backend::gtk {

// Centres a toplevel of `width` × `height` logical pixels on its screen.
// Does nothing on other windowing systems, where programs cannot place
// their windows.
void center_on_x11(GdkSurface* surface, int width, int height);

// Places a toplevel `step` pixels right of and below the frame of `from`,
// as a cascade of new windows, kept on the screen. Does nothing elsewhere
// than on X11, or when `from` is not on the screen.
void cascade_on_x11(GdkSurface* surface, GdkSurface* from, int step);

}  // namespace shell::backend::gtk
