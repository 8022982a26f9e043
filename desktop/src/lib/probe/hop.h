// One hop of a probe: one GET request on a connection of its own, up to the
// end of the first final response head.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "roots.h"
#include "shell/url.h"

namespace lumora::probe {

struct HopRequest {
  shell::Url url;                       // http or https, without user-info
  std::string proxy;                    // as CURLOPT_PROXY takes it; "" for direct
  Roots roots;                      // trust for the origin and an HTTPS proxy
  std::vector<std::string> connect_to;  // CURLOPT_CONNECT_TO entries, normally none
  std::chrono::milliseconds timeout;    // for everything up to the head
};

struct HopResult {
  bool answered = false;                // a final (non-1xx) response head arrived
  long status = 0;                      // its status code, when answered
  std::optional<std::string> location;  // its first Location header, raw bytes
};

// Sends the request and waits for the head on a transfer thread; never
// blocks the caller's thread. Nothing is shared with any other hop: a fresh
// handle, a fresh connection, no TLS session reuse, no cached name, no
// cookies, and the operating system's certificate store is never read. The
// body is never read. Any failure (handle, lookup, connect, proxy, TLS,
// timeout, not HTTP/1.x, cancellation) gives answered = false. Cancellation
// of the awaiting operation ends the request at once.
asio::awaitable<HopResult> run_hop(HopRequest request);

}  // namespace lumora::probe
