/*
 * Picks the window whose download bar lists a new download. of_new_download reads the starting
 * view's state once; a page-opened window that never committed a web address is closed on idle and
 * yields a handle to its opener alone, otherwise to itself then its opener. bar() later tries each
 * weak handle in that order.
 */
#include "downloads/download_window.h"

#include <gtk/gtk.h>

#include "common/addresses.h"
#include "downloads/download_bar.h"

namespace shell::backend::gtk {
namespace {

bool has_shown_a_page(const ViewState& state) {
  const auto& page = state.guard.committed();
  return page && kind_of(page->c_str(), state.services.origin) == AddressKind::Web;
}

// Not from inside the engine's signal: the view is still busy with it.
void close_when_idle(GtkWidget* window) {
  // The weak ref lets the idle callback skip a window destroyed meanwhile; the destroy notify
  // frees it either way.
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, window);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        if (auto* gone = static_cast<GtkWindow*>(g_weak_ref_get(static_cast<GWeakRef*>(data)))) {
          gtk_window_destroy(gone);
          // g_weak_ref_get returned a strong reference, dropped here.
          g_object_unref(gone);
        }
        return G_SOURCE_REMOVE;
      },
      weak,
      [](gpointer data) {
        g_weak_ref_clear(static_cast<GWeakRef*>(data));
        delete static_cast<GWeakRef*>(data);
      });
}

DownloadBar* bar_of(const std::weak_ptr<WindowParts>& window) {
  const auto parts = window.lock();
  // The parts can outlive their window; a null window counts as gone.
  return parts && parts->window ? parts->download_bar.get() : nullptr;
}

}  // namespace

DownloadWindow DownloadWindow::of_new_download(WebKitWebView* view) {
  const ViewState* state = view_state_of(view);
  if (!state || !state->window) return {};
  const std::shared_ptr<WindowParts>& parts = state->window;
  if (opened_by_page(state->role) && !has_shown_a_page(*state)) {
    if (parts->window) close_when_idle(parts->window);
    // started_in stays empty, so bar() goes straight to the opener.
    return {parts->opener, {}};
  }
  return {parts, parts->opener};
}

DownloadBar* DownloadWindow::bar() const {
  if (DownloadBar* bar = bar_of(started_in_)) return bar;
  return bar_of(opener_);
}

}  // namespace shell::backend::gtk
