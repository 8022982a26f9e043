#include "local_page/local_page_exit.h"

namespace shell::backend::gtk {
namespace {

void allow_cache_again(ViewState& state) {
  state.local_page_exit.leaving = false;
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(state.view), TRUE);
}

// The engine decides whether to cache the page it leaves when the next load
// commits, before it reports the commit. The local page's own events (it
// may still be loading) never count.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& state = *static_cast<ViewState*>(data);
  if (state.local_page_exit.leaving && event == WEBKIT_LOAD_COMMITTED &&
      !state.guard.origin().contains(webkit_web_view_get_uri(view))) {
    allow_cache_again(state);
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer data) {
  auto& state = *static_cast<ViewState*>(data);
  if (state.local_page_exit.leaving && !state.guard.origin().contains(failing_uri)) allow_cache_again(state);
  return FALSE;  // the other handlers still see the failure
}

}  // namespace

void leave_local_page_uncached(ViewState& state) {
  if (!state.services.policies.drop_local_page_when_leaving || !state.guard.shows_local_page()) return;
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(state.view), FALSE);
  state.local_page_exit.leaving = true;
}

void follow_local_page_exits(ViewState& state) {
  g_signal_connect(state.view, "load-changed", G_CALLBACK(on_load_changed), &state);
  g_signal_connect(state.view, "load-failed", G_CALLBACK(on_load_failed), &state);
}

}  // namespace shell::backend::gtk
