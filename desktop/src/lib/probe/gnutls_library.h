// The few GnuTLS calls that verify a chain, looked up at run time in the
// copy that GIO's TLS module loads. The program does not link GnuTLS itself,
// so that a run that never reaches a server (offline, or a refused probe)
// never maps it: GnuTLS and the libraries it pulls in (p11-kit, nettle, GMP)
// cost about 2.5 MiB of memory and a few milliseconds of start-up. A chain
// is verified only during a handshake, when the module has loaded GnuTLS
// already, so the lookup finds it in memory.
#pragma once

#include <gnutls/x509.h>

namespace lumora::probe {

struct GnuTls {
  decltype(&gnutls_x509_crt_init) crt_init;
  decltype(&gnutls_x509_crt_import) crt_import;
  decltype(&gnutls_x509_crt_deinit) crt_deinit;
  decltype(&gnutls_x509_trust_list_init) trust_list_init;
  decltype(&gnutls_x509_trust_list_add_cas) trust_list_add_cas;
  decltype(&gnutls_x509_trust_list_verify_crt2) trust_list_verify_crt2;
  decltype(&gnutls_x509_trust_list_deinit) trust_list_deinit;
};

// GnuTLS's calls, found once; null when the library or one of them is
// missing, in which case no chain can be verified. Thread-safe.
const GnuTls* gnutls();

}  // namespace lumora::probe
