#include "window/x11_placement.h"

#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>

namespace shell::backend::gtk {
namespace {

struct FrameExtents {
  long left = 0, right = 0, top = 0, bottom = 0;
};

// The window manager's frame around the window, once it has said (after a
// _NET_REQUEST_FRAME_EXTENTS, or when it reparents the window).
bool read_frame_extents(Display* display, ::Window xid, FrameExtents& extents) {
  const Atom property = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const bool read = XGetWindowProperty(display, xid, property, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                                       &remaining, &data) == Success &&
                    type == XA_CARDINAL && format == 32 && count == 4;
  if (read) {
    const auto* values = reinterpret_cast<const long*>(data);
    extents = {values[0], values[1], values[2], values[3]};
  }
  if (data) XFree(data);
  return read;
}

void request_frame_extents(Display* display, ::Window xid) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  event.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Puts the window's frame corner at (x, y), and says that the program chose
// the position, so the window manager keeps it.
void move_frame_to(Display* display, ::Window xid, long x, long y) {
  XSizeHints hints{};
  long supplied = 0;
  XGetWMNormalHints(display, xid, &hints, &supplied);
  hints.flags |= PPosition | USPosition;
  hints.x = static_cast<int>(x > 0 ? x : 0);
  hints.y = static_cast<int>(y > 0 ? y : 0);
  XSetWMNormalHints(display, xid, &hints);
  XMoveWindow(display, xid, hints.x, hints.y);
}

}  // namespace

void center_on_x11(GdkSurface* surface, int width, int height) {
  if (!GDK_IS_X11_SURFACE(surface)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const ::Window xid = gdk_x11_surface_get_xid(surface);
  FrameExtents frame;
  if (!read_frame_extents(display, xid, frame)) request_frame_extents(display, xid);

  // The window manager puts the frame's corner where we ask, so centre the
  // frame: the window itself then sits centred under its title bar.
  const int scale = gdk_surface_get_scale_factor(surface);
  const int screen = DefaultScreen(display);
  const long frame_width = width * scale + frame.left + frame.right;
  const long frame_height = height * scale + frame.top + frame.bottom;
  const long x = (DisplayWidth(display, screen) - frame_width) / 2;
  const long y = (DisplayHeight(display, screen) - frame_height) / 2;
  move_frame_to(display, xid, x, y);
}

void cascade_on_x11(GdkSurface* surface, GdkSurface* from, int step) {
  if (!GDK_IS_X11_SURFACE(surface) || !GDK_IS_X11_SURFACE(from)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const ::Window xid = gdk_x11_surface_get_xid(surface);
  const ::Window from_xid = gdk_x11_surface_get_xid(from);
  FrameExtents frame, from_frame;
  if (!read_frame_extents(display, xid, frame)) request_frame_extents(display, xid);
  read_frame_extents(display, from_xid, from_frame);

  int from_x = 0, from_y = 0;
  ::Window child = 0;
  if (!XTranslateCoordinates(display, from_xid, DefaultRootWindow(display), 0, 0, &from_x, &from_y, &child)) return;
  const int scale = gdk_surface_get_scale_factor(surface);
  const int screen = DefaultScreen(display);
  const long frame_width = gdk_surface_get_width(surface) * scale + frame.left + frame.right;
  const long frame_height = gdk_surface_get_height(surface) * scale + frame.top + frame.bottom;
  // The opener's frame corner, one step on; back to the corner once the
  // cascade would leave the screen.
  long x = from_x - from_frame.left + step * scale, y = from_y - from_frame.top + step * scale;
  if (x + frame_width > DisplayWidth(display, screen)) x = 0;
  if (y + frame_height > DisplayHeight(display, screen)) y = 0;
  move_frame_to(display, xid, x, y);
}

}  // namespace shell::backend::gtk
