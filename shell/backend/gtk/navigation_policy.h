// What every view the shell makes (a main window's, a popup's) does with the
// navigations and new windows its pages ask for. In order:
//
//  1. The view's guard refuses what may not reach the local origin.
//  2. A link the user clicks open in a new window (target="_blank") goes to
//     the default browser; without a click it goes nowhere.
//  3. The rest is the engine's.
//
// Whatever is refused or handed out, the view stays on its page.
#pragma once

#include <webkit/webkit.h>

#include "navigation_guard.h"

namespace shell::backend::gtk {

// `guard` (the view's own) must outlive the view's signals.
void follow_navigation_policy(WebKitWebView* view, NavigationGuard& guard);

}  // namespace shell::backend::gtk
