// Popups: the windows pages open with window.open (and forms aimed at a new
// window). A link clicked open in a new window goes to the browser instead
// (navigation_policy.h).
//
// A popup's view is related to its opener's: the same web process and
// network session, so the site's cookies, window.opener and postMessage work
// as a sign-in through an identity provider's popup needs. Its user content
// manager is its own and empty (no bridge), its guard never lets it show the
// local origin, and it follows the navigation policy of every view. Its
// window is sized from what the page asked for, within bounds, titled from
// its page, kept over its opener's window and destroyed with it, and closed
// by the page's window.close(). The core never hears of it: closing one never
// ends the program.
//
// A page opens one popup per press of the user's (popup_activation.h),
// which stands in for the engine's own blocking of window.open. State lives
// in each popup's view state and goes with it.
#pragma once

#include "view/view_state.h"

namespace shell::backend::gtk {

// Lets pages of the opener's view open popups, each a view of the popup
// role (wiring/view_wiring.h), and so popups of those popups in turn. A
// request for the local origin, or for another scheme's address (which goes
// to the desktop after a click, as navigation_policy.h says), opens
// nothing. UI thread.
void open_popups_from(ViewState& opener);

}  // namespace shell::backend::gtk
