// What a main window does when a remote page cannot be loaded for a reason
// of the network or of TLS (no route, refused, reset, a certificate the
// engine does not trust): it goes back to its built-in start page instead of
// showing the engine's error page, which would stay for good while the site
// otherwise seems to answer. The app learns of each such return and decides
// how soon to try the site again.
//
// Loads that end for other reasons are left to the engine: a load the user
// or a newer load stopped, a response that became a download, a navigation
// the policy refused, and every load of a non-web address.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "navigation/navigation_guard.h"

namespace shell::backend::gtk {

// Brings `view` back to `start_uri` (a load of the shell's own, through
// `guard`) after each such failure, then calls `fell_back`. `guard` must
// outlive the view.
void fall_back_on_failed_loads(WebKitWebView* view, NavigationGuard& guard, std::string start_uri,
                               std::function<void()> fell_back);

}  // namespace shell::backend::gtk
