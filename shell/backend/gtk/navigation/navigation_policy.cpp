#include "navigation/navigation_policy.h"

#include "navigation/new_windows.h"
#include "navigation/outside_links.h"

namespace shell::backend::gtk {
namespace {

// A link click the user asked to see in a new window: the engine's own
// new-window action (target="_blank"), or a click in place with the middle
// button, Ctrl or Shift, which a browser opens in a new tab or window.
bool asks_for_new_window(WebKitNavigationAction* action, bool new_window) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
  if (new_window) return true;
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  return webkit_navigation_action_get_mouse_button(action) == 2 ||
         (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
}

// true when the action is taken care of here (refused, or handed out).
bool decide_action(ViewState& state, WebKitNavigationAction* action, bool new_window) {
  NavigationGuard& guard = state.guard;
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
  if (kind != AddressKind::Web || !asks_for_new_window(action, new_window)) return false;
  const bool own_site = same_site(target, guard.committed().value_or("").c_str());
  // The engine opens the page's own target="_blank" links itself
  // (new_windows.h); the others in a new window are the shell's to open.
  if (new_window && own_site && users_click) return false;
  if (users_click && own_site) {
    open_site_window(state, target);
  } else if (users_click) {
    hand_to_desktop(target, guard.origin());
  }
  return true;
}

bool refuses_response(const NavigationGuard& guard, WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  return kind_of(uri, guard.origin()) == AddressKind::Engine;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& state = *static_cast<ViewState*>(data);
  bool taken = false;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    taken = refuses_response(state.guard, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  } else {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    taken = decide_action(state, action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
  }
  if (!taken) return FALSE;  // the engine's default
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void follow_navigation_policy(ViewState& state) {
  g_signal_connect(state.view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
}

}  // namespace shell::backend::gtk
