/*
 * Builds the Connectivity of a running application by wrapping the probe, the runtime's timers,
 * the main window, the LocalPage state and the desktop's network-loss reports in closures. Each
 * closure holds its own copy of the AppHandle. The main window is looked up anew on every
 * find_main_window call.
 */
#include "connectivity.h"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "head_start.h"
#include "local_page.h"
#include "probe.h"
#include "shell/network.h"
#include "watchdog.h"

namespace lumora {
namespace {

// Any error from the wait, such as the timer being cancelled, lands in `ignored` instead of being
// thrown, so the sleep just ends early.
asio::awaitable<void> sleep_on_runtime(std::chrono::milliseconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  std::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

}  // namespace

Connectivity real_connectivity(shell::AppHandle app) {
  return Connectivity{
      .probe = [] { return probe_live_site(); },
      .take_head_start = [app] { return app.state<HeadStart>().take(); },
      .sleep = sleep_on_runtime,
      .find_main_window = [app]() -> std::optional<MainWindow> {
        // Nothing when no window has the label kMainWindow; otherwise each member closure keeps
        // its own copy of the window handle.
        auto window = app.get_window(kMainWindow);
        if (!window) return std::nullopt;
        return MainWindow{
            .shown_address = [window = *window] { return window.url(); },
            .navigate = [window = *window](const shell::Url& url) { return window.navigate(url); },
            .since_failed_load_fallback = [window = *window]() -> std::optional<std::chrono::milliseconds> {
              const auto at = window.last_failed_load_fallback();
              if (!at) return std::nullopt;
              // Steady-clock time since the recorded fall-back, truncated to whole milliseconds,
              // which retry_connection compares with kQuietAfterFailedLoad.
              return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *at);
            },
        };
      },
      .copy_local_page = [app]() -> std::optional<shell::Url> {
        // The lock is held only while the optional address is copied out, so the caller never
        // reads the shared value unlocked.
        auto& local_page = app.state<LocalPage>();
        std::lock_guard lock(local_page.lock);
        return local_page.url;
      },
      .start_watchdog = [app] { start_connection_watchdog(app); },
      .network_losses = [] { return shell::network::losses(); },
      .sleep_unless_lost = [](std::chrono::milliseconds delay, std::uint64_t seen) -> asio::awaitable<void> {
        co_await shell::network::sleep_unless_lost(delay, seen);
      },
  };
}

}  // namespace lumora
