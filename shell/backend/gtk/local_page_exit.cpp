#include "local_page_exit.h"

namespace shell::backend::gtk {
namespace {

void allow_cache_again(WebKitWebView* view) {
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), TRUE);
  g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       reinterpret_cast<gpointer>(&allow_cache_again));
}

// The engine decides whether to cache the page it leaves when the next load
// commits, before it reports the commit.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) allow_cache_again(view);
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar*, GError*, gpointer) {
  allow_cache_again(view);
  return FALSE;  // the other handlers still see the failure
}

}  // namespace

void leave_local_page_uncached(WebKitWebView* view) {
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), FALSE);
  // One pair of handlers at a time, marked by their data.
  auto* mark = reinterpret_cast<gpointer>(&allow_cache_again);
  g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, mark);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), mark);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), mark);
}

}  // namespace shell::backend::gtk
