// retry_connection, the page's one command: probe the live site and, when it
// answers, hand the main window to its sign-in page and watch the connection.
#pragma once

#include <chrono>

#include <asio/awaitable.hpp>

#include "connectivity.h"
#include "shell/app_handle.h"

namespace lumora {

// After the main window fell back from the live site because its page failed
// to load, this long passes before the next hand-over: the probe may well
// succeed while the window still cannot load the site (the two can disagree
// on trust), and handing over at once would only fall back again. The page
// then shows its offline panel, whose automatic retry comes no sooner.
inline constexpr std::chrono::seconds kQuietAfterFailedLoad{15};

// True once the live site answered and the main window accepted the request
// to load the sign-in page (a watchdog then runs); false otherwise, the
// window untouched. The first call takes the verdict of the probe begun at
// start-up when it is fresh, and probes itself otherwise. False without probing within kQuietAfterFailedLoad of
// the main window's last fall-back from a failed load. Never fails.
asio::awaitable<bool> retry_connection(shell::AppHandle app);
asio::awaitable<bool> retry_connection(Connectivity world);

}  // namespace lumora
