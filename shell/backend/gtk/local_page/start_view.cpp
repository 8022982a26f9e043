#include "local_page/start_view.h"

namespace shell::backend::gtk {

StartView::StartView(ViewState& start) : stack_(gtk_stack_new()), view_(start.view), origin_(start.guard.origin()) {
  gtk_widget_set_vexpand(stack_, TRUE);
  gtk_stack_add_child(GTK_STACK(stack_), GTK_WIDGET(view_));
  gtk_stack_set_visible_child(GTK_STACK(stack_), GTK_WIDGET(view_));
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

// Under the start view, which stays the visible child until the main view commits.
void StartView::add_main_view(WebKitWebView* main_view) {
  main_view_ = main_view;
  gtk_stack_add_child(GTK_STACK(stack_), GTK_WIDGET(main_view_));
  g_object_add_weak_pointer(G_OBJECT(main_view_), reinterpret_cast<gpointer*>(&main_view_));
}

void StartView::follow_start_view(ViewState& start) {
  StartView* self = start.window->start.get();
  g_signal_connect(start.view, "decide-policy", G_CALLBACK(on_decide_policy), self);
}

void StartView::follow_main_view(ViewState& main) {
  StartView* self = main.window->start.get();
  g_signal_connect(main.view, "load-changed", G_CALLBACK(on_main_load_changed), self);
  g_signal_connect(main.view, "decide-policy", G_CALLBACK(on_main_decide_policy), self);
}

StartView::~StartView() {
  if (main_view_) {
    g_signal_handlers_disconnect_by_data(main_view_, this);
    g_object_remove_weak_pointer(G_OBJECT(main_view_), reinterpret_cast<gpointer*>(&main_view_));
  }
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
}

void StartView::load(const std::string& uri) {
  if (ViewState* start = view_state_of(view_)) start->guard.load_shell_page(uri);
}

void StartView::warm_main_view(const std::string& host) {
  if (!view_ || !main_view_ || main_view_used_) return;
  main_view_used_ = true;
  warm_up_ = "https://" + host + "/";
  if (ViewState* main = view_state_of(main_view_)) main->guard.load_shell_page(warm_up_);
}

gboolean StartView::on_main_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<StartView*>(data);
  if (self->warm_up_.empty() || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // A redirect is never the warm-up, even to the same address: the sign-in
  // page of a signed-in user may send the hand-over's load there.
  if (webkit_navigation_action_is_redirect(action) ||
      g_strcmp0(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)), self->warm_up_.c_str())) {
    return FALSE;
  }
  self->warm_up_.clear();
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void StartView::on_main_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<StartView*>(data);
  if (event == WEBKIT_LOAD_STARTED) self->main_view_used_ = true;
  if (event == WEBKIT_LOAD_COMMITTED) self->warm_up_.clear();  // a page of its own: no warm-up pending
  if (event != WEBKIT_LOAD_COMMITTED || !self->view_) return;
  self->drop();
}

// The main view has a page of its own now: it takes the window, the focus if
// the start view had it, and the start view goes with its web process.
void StartView::drop() {
  const bool had_focus = gtk_widget_has_focus(GTK_WIDGET(view_));
  gtk_stack_set_visible_child(GTK_STACK(stack_), GTK_WIDGET(main_view_));
  if (had_focus) gtk_widget_grab_focus(GTK_WIDGET(main_view_));
  gtk_stack_remove(GTK_STACK(stack_), GTK_WIDGET(view_));  // the stack held the only reference
  g_signal_handlers_disconnect_by_data(main_view_, this);
}

// The start view shows local pages only: a page that a local page
// sends the window to goes to the main view, which has all a site needs.
// The engine says which frame a load is for only with its response.
gboolean StartView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* self = static_cast<StartView*>(data);
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response) || self->origin_.contains(uri)) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  if (ViewState* main = view_state_of(self->main_view_)) main->guard.load_shell_page(uri);
  return TRUE;
}

}  // namespace shell::backend::gtk
