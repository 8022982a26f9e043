// What the shell does with the desktop's network monitor (GIO's default one):
// each time it reports the network gone, tasks learn of it
// (shell/network.h); each time it reports the network back, every main
// window that shows a built-in page loads that page again, as a load of the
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
#include <webkit/webkit.h>

#include <list>

#include "navigation/navigation_guard.h"

namespace shell::backend::gtk {

class NetworkWatch {
 public:
  // Follows `monitor` (the desktop's, g_network_monitor_get_default(), in a
  // program) from its present state on.
  explicit NetworkWatch(GNetworkMonitor* monitor);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  // Reloads `view`'s built-in page (through `guard`) when the network comes
  // back, until the view is destroyed. `guard` must outlive the view.
  void reload_local_page_on_return(WebKitWebView* view, NavigationGuard& guard);

 private:
  struct Window;
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);
  static gboolean on_due(gpointer window);
  static void on_view_gone(gpointer window, GObject* view);
  void reload_soon(Window& window);
  void reload(Window& window);

  GNetworkMonitor* monitor_;
  gulong handler_ = 0;
  bool available_;
  std::list<Window> windows_;
};

}  // namespace shell::backend::gtk
