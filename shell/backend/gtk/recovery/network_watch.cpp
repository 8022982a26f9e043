#include "recovery/network_watch.h"

#include "network_reports.h"

namespace shell::backend::gtk {

namespace {
constexpr gint64 kReloadGapMicroseconds = 2 * G_USEC_PER_SEC;
}  // namespace

struct NetworkWatch::Window {
  NetworkWatch* watch;
  WebKitWebView* view;
  NavigationGuard* guard;
  gint64 last_reload = 0;  // monotonic µs; 0 before the first
  guint pending = 0;       // a reload waiting for its 2 s
};

NetworkWatch::NetworkWatch(GNetworkMonitor* monitor)
    : monitor_(G_NETWORK_MONITOR(g_object_ref(monitor))), available_(g_network_monitor_get_network_available(monitor)) {
  handler_ = g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
}

NetworkWatch::~NetworkWatch() {
  g_signal_handler_disconnect(monitor_, handler_);
  for (auto& window : windows_) {
    if (window.pending) g_source_remove(window.pending);
    g_object_weak_unref(G_OBJECT(window.view), on_view_gone, &window);
  }
  g_object_unref(monitor_);
}

void NetworkWatch::reload_local_page_on_return(WebKitWebView* view, NavigationGuard& guard) {
  auto& window = windows_.emplace_back(Window{this, view, &guard});
  g_object_weak_ref(G_OBJECT(view), on_view_gone, &window);
}

// The monitor says "changed" for any change of routes; only a change of
// whether there is a network at all is news here.
void NetworkWatch::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* watch = static_cast<NetworkWatch*>(self);
  const bool was = watch->available_;
  watch->available_ = available;
  if (was && !available) shell::network::report_loss();
  if (!was && available) {
    for (auto& window : watch->windows_) watch->reload_soon(window);
  }
}

void NetworkWatch::reload_soon(Window& window) {
  if (window.pending) return;  // one is on its way
  const gint64 now = g_get_monotonic_time();
  const gint64 due = window.last_reload ? window.last_reload + kReloadGapMicroseconds : now;
  if (due <= now) {
    reload(window);
    return;
  }
  window.pending = g_timeout_add(static_cast<guint>((due - now + 999) / 1000), on_due, &window);
}

gboolean NetworkWatch::on_due(gpointer data) {
  auto& window = *static_cast<Window*>(data);
  window.pending = 0;
  // Gone again meanwhile: the page's own countdown is all it needs.
  if (window.watch->available_) window.watch->reload(window);
  return G_SOURCE_REMOVE;
}

void NetworkWatch::reload(Window& window) {
  // Only a built-in page starts over; the live site is the app's to watch,
  // and a load on its way somewhere is left to finish.
  if (!window.guard->shows_local_page()) return;
  const std::string page = *window.guard->committed();
  window.guard->expect_shell_load(page);
  webkit_web_view_load_uri(window.view, page.c_str());
  window.last_reload = g_get_monotonic_time();
}

void NetworkWatch::on_view_gone(gpointer data, GObject*) {
  auto* window = static_cast<Window*>(data);
  if (window->pending) g_source_remove(window->pending);
  window->watch->windows_.remove_if([window](const Window& each) { return &each == window; });
}

}  // namespace shell::backend::gtk
