// retry_connection, the page's one command: probe the live site and, when it
// answers, hand the main window to its sign-in page and watch the connection.
#pragma once

#include <asio/awaitable.hpp>

#include "connectivity.h"
#include "shell/app_handle.h"

namespace lumora {

// True once the live site answered and the main window accepted the request
// to load the sign-in page (a watchdog then runs); false otherwise, the
// window untouched. Never fails.
asio::awaitable<bool> retry_connection(shell::AppHandle app);
asio::awaitable<bool> retry_connection(Connectivity world);

}  // namespace lumora
