/*
 * Centres a toplevel on an X11 screen: the corner comes from the screen size minus the window's
 * logical size times the surface scale, halved. It then sets position hints and moves the window,
 * and returns at once on other backends.
 */
#include "x11_placement.h"

#include <gdk/x11/gdkx.h>

namespace shell::backend::gtk {

void center_on_x11(GdkSurface* surface, int width, int height) {
  if (!GDK_IS_X11_SURFACE(surface)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const int scale = gdk_surface_get_scale_factor(surface);
  const int screen = DefaultScreen(display);
  // Example: a 1920-pixel-wide screen and width 800 at scale 1 give x = 560; a window wider than
  // the screen gives a negative x, which the hints clamp to 0.
  const int x = (DisplayWidth(display, screen) - width * scale) / 2;
  const int y = (DisplayHeight(display, screen) - height * scale) / 2;
  const ::Window xid = gdk_x11_surface_get_xid(surface);
  // Say that the program chose the position, so the window manager keeps it.
  XSizeHints hints{};
  long supplied = 0;
  XGetWMNormalHints(display, xid, &hints, &supplied);
  hints.flags |= PPosition | USPosition;
  hints.x = x > 0 ? x : 0;
  hints.y = y > 0 ? y : 0;
  XSetWMNormalHints(display, xid, &hints);
  XMoveWindow(display, xid, hints.x, hints.y);
}

}  // namespace shell::backend::gtk
