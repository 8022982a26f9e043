// What the shell does with the desktop's network monitor (GIO's default one):
// each time it reports the network gone, tasks learn of it
// (shell/network.h); each time it reports the network back, every main
// window that shows a local page loads that page again, as a load of the
// shell's own, so that the page starts over and checks at once instead of
// waiting out a countdown.
//
// Only changes count: the monitor's state when the watch begins is taken as
// it is, so a program started offline does nothing until the network comes.
// A flapping link reloads a window at most once every 2 s: a return within
// 2 s of that window's last reload waits out the rest of the 2 s.
//
// UI thread only.
#pragma once

#include <gio/gio.h>

#include <list>

#include "view/view_state.h"

namespace shell::backend::gtk {

class NetworkWatch {
 public:
  // Follows `monitor` (the desktop's, g_network_monitor_get_default(), in a
  // program) from its present state on.
  explicit NetworkWatch(GNetworkMonitor* monitor);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  // Reloads the view's local page when the network comes back, until the
  // view is destroyed.
  void reload_local_page_on_return(ViewState& state);

 private:
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);
  static gboolean on_due(gpointer state);
  static void on_view_gone(gpointer state, GObject* view);
  void reload_soon(ViewState& state);
  void reload(ViewState& state);

  GNetworkMonitor* monitor_;
  gulong handler_ = 0;
  bool available_;
  std::list<ViewState*> views_;
};

}  // namespace shell::backend::gtk
