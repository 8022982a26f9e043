#include "watchdog.h"

#include "shell/runtime.h"

namespace lumora {

void start_connection_watchdog(shell::AppHandle app) {
  shell::runtime::spawn_detached(connection_watchdog(real_connectivity(std::move(app))));
}

asio::awaitable<void> connection_watchdog(Connectivity world) {
  std::uint32_t failures = 0;
  for (;;) {
    // A fresh delay each cycle, not a fixed rate: a slow probe pushes the
    // next one back, and cycles never overlap.
    co_await world.sleep(kWatchdogCycle);

    const auto window = world.find_main_window();
    if (!window) co_return;
    const auto shown = window->shown_address();
    // Anything but https means the live site is no longer shown.
    if (!shown || shown.value().scheme() != "https") co_return;

    const bool answered = co_await world.probe();
    if (answered) {
      failures = 0;
      continue;
    }
    if (++failures < kFailuresBeforeReturn) continue;

    // The lock is held only inside copy_local_page, never across navigation.
    if (const auto local_page = world.copy_local_page()) (void)window->navigate(*local_page);
    co_return;
  }
}

}  // namespace lumora
