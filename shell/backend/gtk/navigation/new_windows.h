// The windows pages open, of two kinds, as a browser has them:
//
// - A popup: window.open with a size or a place asked for, as sign-in and
//   payment flows use, whatever its address (identity providers live on
//   other hosts). Sized from what the page asked, within bounds, kept over
//   its opener's window and destroyed with it.
// - A site window: a link of the page's own site opened in a new window
//   (target="_blank", the middle button, Ctrl or Shift with a click, the
//   context menu's "Open Link in New Window") or window.open without a size
//   or place. A full, ordinary window at the declared size of the window it
//   came from, placed by the desktop, kept above nothing. A page of another
//   site asked for that way goes to the browser instead (outside_links.h).
//
// Both are titled from their page, closed by the page's window.close(), and
// shown with the same network session as their opener (signed in), with no
// bridge and never the local origin; what else each gets is its column of
// the wiring table (wiring/view_wiring.cpp). Neither is a window of the
// core: it never keeps the program alive nor ends it, and it stays as it is
// when its opener goes back to the local page.
//
// The engine tells the kinds apart barely: a link cannot ask for a size,
// and window.open's new view gets its opener's window as its frame unless
// the page asked for another size or a place. So a new view waits, unwired,
// until it is ready to show, when its frame is known; it has loaded
// nothing yet, and a window for another site is dropped before anything is
// requested. A page opens one window per press of the user's
// (popup_activation.h).
//
// UI thread only.
#pragma once

#include "view/view_state.h"

namespace shell::backend::gtk {

// Lets pages of the opener's view open windows of both kinds, and so
// windows of those windows in turn. A request for the local origin, or for
// another scheme's address (which goes to the desktop after a click, as
// navigation_policy.h says), opens nothing.
void open_new_windows_from(ViewState& opener);

// Opens `uri`, a page of the same site as `opener`'s, in a site window of
// the shell's own making: for the middle click and the context menu, which
// the engine would not open in a window.
void open_site_window(ViewState& opener, const char* uri);

// Keeps the window's title that of its page, or its address until the page
// names itself.
void follow_page_title(ViewState& state);

}  // namespace shell::backend::gtk
