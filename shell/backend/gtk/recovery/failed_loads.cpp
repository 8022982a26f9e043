#include "recovery/failed_loads.h"

#include <cstring>

namespace shell::backend::gtk {
namespace {

struct Fallback {
  NavigationGuard& guard;
  std::string start_uri;
  std::function<void()> fell_back;
  gint64 last_fallback_us = 0;  // monotonic
};

bool is_web_address(const char* uri) {
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;  // interned, lower case
  return scheme && (std::strcmp(scheme, "https") == 0 || std::strcmp(scheme, "http") == 0);
}

// Whether the load ended for a reason of its own rather than of the network:
// stopped, turned into a download, or refused by a policy.
bool ended_on_purpose(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) || error->domain == WEBKIT_POLICY_ERROR ||
         error->domain == WEBKIT_DOWNLOAD_ERROR;
}

gboolean go_back(WebKitWebView* view, Fallback* fallback) {
  fallback->last_fallback_us = g_get_monotonic_time();
  fallback->guard.expect_shell_load(fallback->start_uri);
  webkit_web_view_load_uri(view, fallback->start_uri.c_str());
  fallback->fell_back();
  return TRUE;  // the engine shows no error page
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* failing_uri, GError* error,
                        gpointer data) {
  if (!is_web_address(failing_uri)) return FALSE;
  // GIO's cancellation ends both a load cut short by the shell's own
  // fallback (the engine would still draw an error page over the start
  // page) and a handshake the engine gave up on a certificate it refused
  // before: the first is left alone, the second is a failure like any other.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    auto* fallback = static_cast<Fallback*>(data);
    if (g_get_monotonic_time() - fallback->last_fallback_us < 2 * G_USEC_PER_SEC) return TRUE;
    return go_back(view, fallback);
  }
  if (ended_on_purpose(error)) return FALSE;
  return go_back(view, static_cast<Fallback*>(data));
}

gboolean on_tls_failed(WebKitWebView* view, const char* failing_uri, GTlsCertificate*, GTlsCertificateFlags,
                       gpointer data) {
  if (!is_web_address(failing_uri)) return FALSE;
  return go_back(view, static_cast<Fallback*>(data));
}

void free_fallback(gpointer data, GClosure*) { delete static_cast<Fallback*>(data); }

}  // namespace

void fall_back_on_failed_loads(WebKitWebView* view, NavigationGuard& guard, std::string start_uri,
                               std::function<void()> fell_back) {
  // One record for both handlers; the second connection frees it.
  auto* fallback = new Fallback{guard, std::move(start_uri), std::move(fell_back)};
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), fallback);
  g_signal_connect_data(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), fallback, free_fallback,
                        GConnectFlags(0));
}

}  // namespace shell::backend::gtk
