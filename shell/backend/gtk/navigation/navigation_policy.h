// What every view the shell makes (a main window's, a popup's, a site
// window's) does with the navigations and new windows its pages ask for. In
// order:
//
//  1. The view's guard refuses what may not reach the local origin.
//  2. An address of another scheme than http(s) (mailto:, tel:, an app's
//     own) is never loaded: the engine would only show an error page in its
//     place. When the user's own click asked for it, and not a redirect, it
//     goes to the desktop's handler for the scheme; a page cannot fire
//     handlers by itself.
//  3. A link the user clicks open in a new window goes to a site window of
//     the program when it is of the page's own site (common/addresses.h,
//     same_site), and to the default browser when it is not; without a
//     click it goes nowhere. A click with the middle button, Ctrl or Shift,
//     which the engine would load in place, is such a click too.
//  4. The rest is the engine's: other new windows come to new_windows.h.
//  5. A page of the engine's own schemes (blob:, data:, file:) as the main
//     frame's document is refused when its response comes: in frames they
//     work as in any browser, and a navigation does not say whose frame it
//     is for, a response does. (about:blank gets no response to refuse.)
//
// Whatever is refused or handed out, the view stays on its page.
#pragma once

#include "view/view_state.h"

namespace shell::backend::gtk {

void follow_navigation_policy(ViewState& state);

}  // namespace shell::backend::gtk
