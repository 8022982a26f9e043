// The trust and the name check of one hop's TLS handshakes, set on each
// handshake's OpenSSL context through curl's SSL-context callback.
//
// curl checks a host name itself only after the handshake, and falls back
// to the certificate's common name when it has no subjectAltName; here
// OpenSSL checks the name during the handshake, through subjectAltName
// alone, so a certificate that fails is refused before a request byte goes
// out. The roots are the probe's own parsed store, shared by every
// handshake, so that no handshake parses them again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "roots.h"

namespace lumora::probe {

struct TlsPeers {
  Roots roots;
  // The names the hop's handshakes must be valid for, in the order curl
  // makes them: an HTTPS proxy's first, then the site's. Host names or IP
  // literals, without brackets.
  std::vector<std::string> names;
  std::size_t next = 0;  // the next handshake's name
};

// Points curl's SSL-context callback at `peers`, which must outlive the
// transfer. A handshake beyond those that `peers` names fails.
CURLcode check_tls_peers(CURL* easy, TlsPeers* peers);

}  // namespace lumora::probe
