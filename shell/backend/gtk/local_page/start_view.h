// The local page in a web view of its own, the start view, shown over the
// window's main view until the main view commits its first page.
//
// A local page and a site never share a web process, so a view that goes
// from one to the other waits for the engine to start a new one: here about
// half a second before the site's first request, and the engine then keeps
// a spare process for the next such move. The main view instead starts its
// process while the local page loads (warm_main_view()), and the hand-over
// to the site reuses it. Once the main view commits, the
// start view is dropped, and its web process ends with it.
//
// The warm-up asks the main view for the site's host and refuses that
// navigation when it comes to be decided: the engine opens its connection
// to a page's host as soon as a load is asked for, so the network process's
// first TLS handshake (which also loads the trust store, some 70 ms here) is
// done by the hand-over, and nothing of the site is requested. The caller
// warms up only once it knows the site answers.
//
// The start view is wired for its role like every view (wiring/view_wiring.h:
// the bridge, the guard, the reload keys, a restart after a crash and a
// reload when the network comes back), and two rows of the table connect
// what this unit follows on each of the two views. It never shows anything
// but local pages.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "view/view_state.h"

namespace shell::backend::gtk {

class StartView {
 public:
  // `start` is the start view's state. The main view comes later
  // (add_main_view()), once the start view's load has asked the engine for
  // its web process; both views are wired after they are added.
  explicit StartView(ViewState& start);
  void add_main_view(WebKitWebView* main_view);

  // The table's rows: the start view hands pages that are not local to the
  // main view, and the main view takes the window once it commits; both
  // after the navigation policy every view follows, which lets an https
  // address through, so that the warm-up is refused here.
  static void follow_start_view(ViewState& start);
  static void follow_main_view(ViewState& main);
  ~StartView();
  StartView(const StartView&) = delete;
  StartView& operator=(const StartView&) = delete;

  // Both views, the start view on top: put this in the window.
  GtkWidget* widget() const { return stack_; }

  // The start view while it is shown; nothing once it was dropped.
  WebKitWebView* view() const { return view_; }

  // Loads a local page in the start view, as the shell's own load.
  void load(const std::string& uri);

  // Starts the main view's web process and its connection to `host` over
  // https, if the start view is still shown and the main view has loaded
  // nothing yet; the warm-up load itself is refused.
  void warm_main_view(const std::string& host);

  // The shell's own load in the main view: no warm-up from here on. One
  // asked for before is still refused if its decision comes after this
  // load was asked for (when the view's process came up late): let through,
  // it would race the hand-over's own load.
  void hand_over() { main_view_used_ = true; }

 private:
  static void on_main_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_main_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self);
  void drop();

  GtkWidget* stack_;
  WebKitWebView* view_;
  WebKitWebView* main_view_ = nullptr;
  const LocalOrigin& origin_;
  bool main_view_used_ = false;
  std::string warm_up_;  // the warm-up's address until it is refused or the main view commits
};

}  // namespace shell::backend::gtk
