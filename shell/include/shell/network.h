// What the desktop says about the network, for tasks on any thread. The
// shell watches the desktop's network monitor and counts each time it reports
// that the network went away (it was there, and now it is not). Its state
// when the program starts is no report: a program started offline counts
// nothing until the network has come and gone again.
//
// A task that sleeps between checks of something remote can race its sleep
// against such a report and check at once instead of waiting out its delay.
// When the monitor says nothing (no network monitor, or a steady network),
// the sleeps below are plain sleeps.
#pragma once

#include <chrono>
#include <cstdint>

#include <asio/awaitable.hpp>

namespace shell::network {

// How many times the network has been reported gone since the process
// started. Any thread, without blocking.
std::uint64_t losses();

// Sleeps for `delay` on the calling coroutine's executor, or less: it ends as
// soon as losses() differs from `seen` (at once if it already does). True
// when a loss ended it early. Never throws.
asio::awaitable<bool> sleep_unless_lost(std::chrono::milliseconds delay, std::uint64_t seen);

}  // namespace shell::network
