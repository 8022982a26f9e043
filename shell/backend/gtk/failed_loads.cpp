#include "failed_loads.h"

#include <cstring>

namespace shell::backend::gtk {
namespace {

struct Fallback {
  NavigationGuard& guard;
  std::string start_uri;
  std::function<void()> fell_back;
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
  fallback->guard.expect_shell_load(fallback->start_uri);
  webkit_web_view_load_uri(view, fallback->start_uri.c_str());
  fallback->fell_back();
  return TRUE;  // the engine shows no error page
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* failing_uri, GError* error,
                        gpointer data) {
  if (!is_web_address(failing_uri)) return FALSE;
  // A load cut short by the next one (the shell's own fallback after a TLS
  // failure among them) ends with GIO's cancellation, for which the engine
  // would still draw an error page over the page that replaces it.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return TRUE;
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
