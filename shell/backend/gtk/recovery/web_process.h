// What a window does when the process that runs its page ends without being
// asked to (a crash, or the engine's memory limit). Left alone, the engine
// keeps the last frame on screen, takes no more input and reports no
// address: a frozen window.
#pragma once

#include <webkit/webkit.h>

#include <string>

#include "navigation/navigation_guard.h"
#include "recovery/restart_budget.h"

namespace shell::backend::gtk {

// A main window goes back to `start_uri`, its built-in start page, as a
// load of the shell's own (so `guard` lets it through), and starts from
// there as at start-up. Each return takes one restart from `budget`; with
// none left the program ends with a fatal message that names the reason.
// `guard` and `budget` must outlive the view.
void restart_when_web_process_ends(WebKitWebView* view, NavigationGuard& guard, std::string start_uri,
                                   RestartBudget& budget);

// A popup is closed instead: whatever it showed is gone, and its opener
// stays. Connect it on every popup view.
void close_when_web_process_ends(WebKitWebView* popup);

}  // namespace shell::backend::gtk
