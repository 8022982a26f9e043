// The reachability probe: does the live site answer right now?
#pragma once

#include <string_view>

#include <asio/awaitable.hpp>

namespace lumora {

// The live site's sign-in page: the probe's target and the address the
// window is handed to. The host is fixed when the program is built.
std::string_view sign_in_address();

inline constexpr std::string_view kUserAgent = "Lumora-Desktop";

// One HTTPS GET of the sign-in page (following up to 10 redirects) within
// 6 seconds, against the built-in root certificates and the proxy that the
// environment names. Yields true when any final HTTP response head arrives,
// false on any failure; never throws. Runs on any executor without blocking
// its thread; abandoning it (cancelling the awaiting task) drops the request
// at once.
asio::awaitable<bool> probe_live_site();

}  // namespace lumora
