// Addresses that leave the program for the desktop: web pages of another
// site that the user opens in a new window go to the default browser (the
// page's own site opens in a site window, new_windows.h), addresses of other schemes
// (mailto:, tel:, an app's own) to the desktop's handler for that scheme.
// Which addresses may leave at all is decided here, and nothing else hands
// one out.
#pragma once

#include <webkit/webkit.h>

#include "common/addresses.h"
#include "view/view_state.h"

namespace shell::backend::gtk {

// Asks the desktop to open `uri` (a Web or OtherScheme address; any other is
// ignored) with the user's default handler for its scheme, and returns at
// once. With no handler, or when the launch fails, nothing happens: there is
// nobody to tell. UI thread.
void hand_to_desktop(const char* uri, const LocalOrigin& origin);

// The view's context menu on a link: "Open Link in New Window" opens a page
// of the view's own site in a site window of the shell's (new_windows.h)
// and hands any other link to the desktop, instead of asking the engine
// for a window (which would come without the user's press). The other
// "... in New Window" items (image, frame, video, audio) are left out: the
// shell has no windows to show such things in.
// (wiring/context_menu.h calls it.)
void offer_menu_links_in_new_windows(ViewState& state, WebKitContextMenu* menu, WebKitHitTestResult* hit);

}  // namespace shell::backend::gtk
