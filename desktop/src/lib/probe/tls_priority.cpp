// GIO's TLS module takes its GnuTLS priority from the environment when the
// process makes its first TLS connection, and WebKit's processes inherit the
// environment, so the web view's connections offer the same as the probe's.
#include <glib.h>

#include "probe.h"

namespace lumora {
namespace {

constexpr const char* kVariable = "G_TLS_GNUTLS_PRIORITY";
// GnuTLS's own groups, reordered; %COMPAT as GIO adds it by default.
constexpr const char* kPriority =
    "NORMAL:%COMPAT:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:"
    "-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:+GROUP-SECP521R1:+GROUP-X448:"
    "+GROUP-FFDHE2048:+GROUP-FFDHE3072:+GROUP-FFDHE4096:+GROUP-FFDHE6144:+GROUP-FFDHE8192";

}  // namespace

void set_tls_priority() { g_setenv(kVariable, kPriority, /*overwrite=*/FALSE); }

}  // namespace lumora
