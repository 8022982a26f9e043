// The connection watchdog: while the window shows the live site, probe it
// every 10 seconds; after three failed probes in a row, send the window back
// to the local page and end. When the desktop reports the network gone, it
// probes at once and then every 2 seconds until a probe succeeds.
#pragma once

#include <chrono>
#include <cstdint>

#include <asio/awaitable.hpp>

#include "connectivity.h"
#include "shell/app_handle.h"

namespace lumora {

inline constexpr std::chrono::milliseconds kWatchdogCycle{10'000};
// The wait after the network was reported gone, until a probe succeeds; also
// the least time between two probes, however often the network flaps.
inline constexpr std::chrono::milliseconds kHurriedCycle{2'000};
inline constexpr std::uint32_t kFailuresBeforeReturn = 3;

// Starts a watchdog as a detached task on the shell's runtime and returns at
// once. Nothing can stop it or wait for it; it ends by its own rules.
void start_connection_watchdog(shell::AppHandle app);

// One watchdog, from its first wait to its end. It ends when the main window
// is gone, its address cannot be read or is not https (the local page is
// never https), or after the third failed probe in a row.
asio::awaitable<void> connection_watchdog(Connectivity world);

}  // namespace lumora
