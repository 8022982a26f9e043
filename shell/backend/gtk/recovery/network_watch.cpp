#include "recovery/network_watch.h"

#include "network_reports.h"

namespace shell::backend::gtk {

namespace {
constexpr gint64 kReloadGapMicroseconds = 2 * G_USEC_PER_SEC;
}  // namespace

NetworkWatch::NetworkWatch(GNetworkMonitor* monitor)
    : monitor_(G_NETWORK_MONITOR(g_object_ref(monitor))), available_(g_network_monitor_get_network_available(monitor)) {
  handler_ = g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
}

NetworkWatch::~NetworkWatch() {
  g_signal_handler_disconnect(monitor_, handler_);
  for (ViewState* state : views_) {
    if (state->network_return.pending_reload) g_source_remove(state->network_return.pending_reload);
    state->network_return.pending_reload = 0;
    g_object_weak_unref(G_OBJECT(state->view), on_view_gone, state);
  }
  g_object_unref(monitor_);
}

void NetworkWatch::reload_local_page_on_return(ViewState& state) {
  views_.push_back(&state);
  g_object_weak_ref(G_OBJECT(state.view), on_view_gone, &state);
}

// The monitor says "changed" for any change of routes; only a change of
// whether there is a network at all is news here.
void NetworkWatch::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* watch = static_cast<NetworkWatch*>(self);
  const bool was = watch->available_;
  watch->available_ = available;
  if (was && !available) shell::network::report_loss();
  if (!was && available) {
    for (ViewState* state : watch->views_) watch->reload_soon(*state);
  }
}

void NetworkWatch::reload_soon(ViewState& state) {
  if (state.network_return.pending_reload) return;  // one is on its way
  const gint64 now = g_get_monotonic_time();
  const gint64 last = state.network_return.last_reload_us;
  const gint64 due = last ? last + kReloadGapMicroseconds : now;
  if (due <= now) {
    reload(state);
    return;
  }
  state.network_return.pending_reload = g_timeout_add(static_cast<guint>((due - now + 999) / 1000), on_due, &state);
}

gboolean NetworkWatch::on_due(gpointer data) {
  auto& state = *static_cast<ViewState*>(data);
  state.network_return.pending_reload = 0;
  // Gone again meanwhile: the page's own countdown is all it needs.
  if (state.services.network.available_) state.services.network.reload(state);
  return G_SOURCE_REMOVE;
}

void NetworkWatch::reload(ViewState& state) {
  // Only a local page starts over; the live site is the app's to watch,
  // and a load on its way somewhere is left to finish.
  if (!state.guard.shows_local_page()) return;
  const std::string page = *state.guard.committed();
  state.guard.load_shell_page(page);
  state.network_return.last_reload_us = g_get_monotonic_time();
}

void NetworkWatch::on_view_gone(gpointer data, GObject*) {
  auto* state = static_cast<ViewState*>(data);
  if (state->network_return.pending_reload) g_source_remove(state->network_return.pending_reload);
  state->network_return.pending_reload = 0;
  state->services.network.views_.remove(state);
}

}  // namespace shell::backend::gtk
