#include "recovery/failed_loads.h"

#include "common/addresses.h"

namespace shell::backend::gtk {
namespace {

// Whether the load ended for a reason of its own rather than of the network:
// stopped, turned into a download, or refused by a policy.
bool ended_on_purpose(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) || error->domain == WEBKIT_POLICY_ERROR ||
         error->domain == WEBKIT_DOWNLOAD_ERROR;
}

gboolean fall_back(ViewState& state) {
  state.failed_loads.last_fallback_us = g_get_monotonic_time();
  state.guard.load_shell_page(state.local_page);
  if (state.window && state.window->hooks.on_failed_load_fallback) state.window->hooks.on_failed_load_fallback();
  return TRUE;  // the engine shows no error page
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri, GError* error, gpointer data) {
  auto& state = *static_cast<ViewState*>(data);
  if (kind_of(failing_uri, state.guard.origin()) != AddressKind::Web) return FALSE;
  // GIO's cancellation ends both a load cut short by the shell's own
  // fallback (the engine would still draw an error page over the start
  // page) and a handshake the engine gave up on a certificate it refused
  // before: the first is left alone, the second is a failure like any other.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    if (g_get_monotonic_time() - state.failed_loads.last_fallback_us < 2 * G_USEC_PER_SEC) return TRUE;
    return fall_back(state);
  }
  if (ended_on_purpose(error)) return FALSE;
  return fall_back(state);
}

gboolean on_tls_failed(WebKitWebView*, const char* failing_uri, GTlsCertificate*, GTlsCertificateFlags,
                       gpointer data) {
  auto& state = *static_cast<ViewState*>(data);
  if (kind_of(failing_uri, state.guard.origin()) != AddressKind::Web) return FALSE;
  return fall_back(state);
}

}  // namespace

void fall_back_on_failed_loads(ViewState& state) {
  g_signal_connect(state.view, "load-failed", G_CALLBACK(on_load_failed), &state);
  g_signal_connect(state.view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), &state);
}

}  // namespace shell::backend::gtk
