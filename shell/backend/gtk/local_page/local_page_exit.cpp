#include "local_page/local_page_exit.h"

namespace shell::backend::gtk {
namespace {

struct Leaving {
  const LocalOrigin* origin;
};

void on_view_gone(gpointer data, GObject*) { delete static_cast<Leaving*>(data); }

void allow_cache_again(WebKitWebView* view, Leaving* leaving) {
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), TRUE);
  g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, leaving);
  g_object_weak_unref(G_OBJECT(view), on_view_gone, leaving);
  delete leaving;
}

// The engine decides whether to cache the page it leaves when the next load
// commits, before it reports the commit. The built-in page's own events (it
// may still be loading) never count.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* leaving = static_cast<Leaving*>(data);
  if (event == WEBKIT_LOAD_COMMITTED && !leaving->origin->contains(webkit_web_view_get_uri(view))) {
    allow_cache_again(view, leaving);
  }
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer data) {
  auto* leaving = static_cast<Leaving*>(data);
  if (!leaving->origin->contains(failing_uri)) allow_cache_again(view, leaving);
  return FALSE;  // the other handlers still see the failure
}

}  // namespace

void leave_local_page_uncached(WebKitWebView* view, const LocalOrigin& origin) {
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), FALSE);
  auto* leaving = new Leaving{&origin};
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), leaving);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), leaving);
  g_object_weak_ref(G_OBJECT(view), on_view_gone, leaving);
}

}  // namespace shell::backend::gtk
