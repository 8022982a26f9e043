// The probe's exchange with a site: one GET and the redirects it leads to,
// under one deadline. probe_live_site() is this with the live site's address,
// the built-in roots, no connect-to mapping and the process environment;
// tests aim it at servers of their own.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "proxy.h"
#include "roots.h"

namespace lumora::probe {

inline constexpr std::chrono::milliseconds kProbeDeadline{6000};

struct ProbeTarget {
  std::string address;  // absolute http(s) URL; user-info is dropped, never sent
  Roots roots;      // the only trust, for the site and for an HTTPS proxy
  // Connect-to entries ("host:port:connect-host:connect-port"): a direct
  // connection or a proxy's tunnel to host:port goes to the other address
  // instead, while SNI, Host and the certificate check keep the real name.
  // Empty in the product.
  std::vector<std::string> connect_to;
  Environment environment;  // where the proxy settings are read, per hop
};

// Yields true as soon as a final response head arrives within kProbeDeadline
// of the call, false on any failure, including an address that does not
// parse or has no host (then nothing is sent). Never throws. Runs on the
// caller's executor without blocking it; the requests themselves run on
// the probe's I/O thread. Cancelling the awaiting operation ends the request in
// flight at once and yields false.
asio::awaitable<bool> probe_target(ProbeTarget target);

}  // namespace lumora::probe
