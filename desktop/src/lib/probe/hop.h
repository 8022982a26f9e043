// One hop of a probe: one GET request on a connection of its own, up to the
// end of the first final response head.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "roots.h"
#include "shell/url.h"

namespace lumora::probe {

// Heads larger than this are refused rather than read without end.
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;

struct HopRequest {
  shell::Url url;                       // http or https, without user-info
  std::string proxy;                    // as select_proxy() names it; "" for direct
  Roots roots;                          // trust for the origin and an HTTPS proxy
  std::vector<std::string> connect_to;  // "host:port:connect-host:connect-port", normally none
  std::chrono::milliseconds timeout;    // for everything up to the head
};

struct HopResult {
  bool answered = false;                // a final (non-1xx) response head arrived
  long status = 0;                      // its status code, when answered
  std::optional<std::string> location;  // its first Location header, raw bytes
};

// Sends the request with libcurl on the probe's I/O thread and waits for
// the head; never blocks the caller's thread. Nothing is shared with any
// other hop: a fresh connection, a full TLS handshake without session
// resumption, a fresh name lookup, no cookies, and the operating system's
// certificate store is never read. The body is never read. Any failure
// (lookup, connect, proxy, TLS, timeout, not HTTP/1.x, a head over
// kMaxHeadBytes, cancellation) gives answered = false. Cancellation of the
// awaiting operation ends the request at once.
asio::awaitable<HopResult> run_hop(HopRequest request);

}  // namespace lumora::probe
