#include "watchdog.h"

#include "shell/runtime.h"

namespace lumora {

void start_connection_watchdog(shell::AppHandle app) {
  shell::runtime::spawn_detached(connection_watchdog(real_connectivity(std::move(app))));
}

asio::awaitable<void> connection_watchdog(Connectivity world) {
  std::uint32_t failures = 0;
  // Only reports from now on count: the state at start is no news.
  std::uint64_t losses_seen = world.network_losses();
  bool hurried = false;  // the network was reported gone; no probe has succeeded since
  for (;;) {
    // A fresh delay each cycle, not a fixed rate: a slow probe pushes the
    // next one back, and cycles never overlap. The first 2 s always pass, so
    // that a flapping link cannot bring probes closer than that.
    co_await world.sleep(kHurriedCycle);
    if (!hurried) co_await world.sleep_unless_lost(kWatchdogCycle - kHurriedCycle, losses_seen);
    if (const auto losses = world.network_losses(); losses != losses_seen) {
      losses_seen = losses;
      hurried = true;
    }

    const auto window = world.find_main_window();
    if (!window) co_return;
    const auto shown = window->shown_address();
    // Anything but https means the live site is no longer shown.
    if (!shown || shown.value().scheme() != "https") co_return;

    const bool answered = co_await world.probe();
    if (answered) {
      failures = 0;
      hurried = false;
      continue;
    }
    if (++failures < kFailuresBeforeReturn) continue;

    // The lock is held only inside copy_local_page, never across navigation.
    if (const auto local_page = world.copy_local_page()) (void)window->navigate(*local_page);
    co_return;
  }
}

}  // namespace lumora
