#include "navigation/navigation_policy.h"

#include "navigation/outside_links.h"

namespace shell::backend::gtk {
namespace {

// true when the action is taken care of here (refused, or handed out).
bool decide_action(NavigationGuard& guard, WebKitNavigationAction* action, bool new_window) {
  if (guard.refuses(action, new_window)) return true;

  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A redirect keeps the gesture of the click that started its load, but
  // its target is the server's choice, not the user's.
  const bool users_click =
      webkit_navigation_action_is_user_gesture(action) && !webkit_navigation_action_is_redirect(action);
  const AddressKind kind = kind_of(target, guard.origin());
  if (kind == AddressKind::OtherScheme) {
    if (users_click) hand_to_desktop(target, guard.origin());
    return true;
  }
  if (new_window && kind == AddressKind::Web &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    if (users_click) hand_to_desktop(target, guard.origin());
    return true;
  }
  return false;
}

bool refuses_response(const NavigationGuard& guard, WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  return kind_of(uri, guard.origin()) == AddressKind::Engine;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& guard = *static_cast<NavigationGuard*>(data);
  bool taken = false;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    taken = refuses_response(guard, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  } else {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    taken = decide_action(guard, action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
  }
  if (!taken) return FALSE;  // the engine's default
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void follow_navigation_policy(WebKitWebView* view, NavigationGuard& guard) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &guard);
}

}  // namespace shell::backend::gtk
