// What a main window does when a remote page cannot be loaded for a reason
// of the network or of TLS (no route, refused, reset, a certificate the
// engine does not trust): it goes back to its local page instead of
// showing the engine's error page, which would stay for good while the site
// otherwise seems to answer. The app learns of each such return and decides
// how soon to try the site again.
//
// Loads that end for other reasons are left to the engine: a load the user
// or a newer load stopped, a response that became a download, a navigation
// the policy refused, and every load of a non-web address.
#pragma once

#include "view/view_state.h"

namespace shell::backend::gtk {

// Brings the view back to its local page (a load of the shell's own) after
// each such failure, then tells the window's hooks.
void fall_back_on_failed_loads(ViewState& state);

}  // namespace shell::backend::gtk
