// What a window does when the process that runs its page ends without being
// asked to (a crash, or the engine's memory limit). Left alone, the engine
// keeps the last frame on screen, takes no more input and reports no
// address: a frozen window.
#pragma once

#include "view/view_state.h"

namespace shell::backend::gtk {

// A window's view goes back to its local page, as a load of the shell's
// own, and starts from there as at start-up. Each return takes one restart
// from the budget every view shares; with none left the program ends with a
// fatal message that names the reason.
void restart_when_web_process_ends(ViewState& state);

// A window a page opened (a popup, a site window) is closed instead:
// whatever it showed is gone, and its opener stays.
void close_when_web_process_ends(ViewState& opened);

}  // namespace shell::backend::gtk
