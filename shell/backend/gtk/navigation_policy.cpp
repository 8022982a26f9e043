/*
 * Routes each navigation and new-window request of a view through its guard, then sends web links
 * clicked open in a new window to the default browser. decide_action returns true when it has
 * dealt with the action, and on_decide_policy then ignores the decision so the view stays on its
 * page.
 */
#include "navigation_policy.h"

#include "outside_links.h"

namespace shell::backend::gtk {
namespace {

// true when the action is taken care of here (refused, or handed out).
bool decide_action(NavigationGuard& guard, WebKitNavigationAction* action, bool new_window) {
  // Checked first, so an address the guard refuses is never handed to the desktop.
  if (guard.refuses(action, new_window)) return true;

  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool users_click = webkit_navigation_action_is_user_gesture(action);
  // Only link clicks: a window.open of a web address is another navigation type, so it falls
  // through to the engine.
  if (new_window && kind_of(target, guard.origin()) == AddressKind::Web &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    if (users_click) hand_to_desktop(target, guard.origin());
    // True even without a click, so such a link opens nowhere.
    return true;
  }
  return false;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  // Response decisions are left to the engine untouched.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !new_window) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (!decide_action(*static_cast<NavigationGuard*>(data), action, new_window)) return FALSE;  // the engine's default
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void follow_navigation_policy(WebKitWebView* view, NavigationGuard& guard) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &guard);
}

}  // namespace shell::backend::gtk
