/*
 * Runs the page's retry command against a Connectivity world. The AppHandle overload builds the
 * real world and delegates to the other overload, which checks the quiet period, takes the head
 * start or probes, and then sends the main window to sign-in and starts a watchdog.
 */
#include "command.h"

#include "probe.h"

namespace lumora {

asio::awaitable<bool> retry_connection(shell::AppHandle app) {
  co_return co_await retry_connection(real_connectivity(std::move(app)));
}

asio::awaitable<bool> retry_connection(Connectivity world) {
  if (const auto window = world.find_main_window()) {
    const auto since = window->since_failed_load_fallback();
    if (since && *since < kQuietAfterFailedLoad) co_return false;
  }

  const auto head_start = co_await world.take_head_start();
  const bool answered = head_start ? *head_start : co_await world.probe();
  if (!answered) co_return false;

  // The window is looked up again after the probe, because the window found before the probe may
  // have closed while the probe ran.
  const auto window = world.find_main_window();
  const auto sign_in = shell::Url::parse(sign_in_address());
  if (!window || !sign_in) co_return false;
  if (!window->navigate(*sign_in)) co_return false;

  world.start_watchdog();
  co_return true;
}

}  // namespace lumora
