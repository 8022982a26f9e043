// What the command and the watchdog need of the world outside them: the
// probe, a clock, the main window, the saved local page and the desktop's
// reports of the network going away. Real ones come from real_connectivity();
// tests pass their own, so that 10-second cycles run in virtual time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <asio/awaitable.hpp>

#include "shell/app_handle.h"
#include "shell/result.h"
#include "shell/url.h"

namespace lumora {

inline constexpr std::string_view kMainWindow = "main";

// The main window as found by one lookup; valid until the window closes.
struct MainWindow {
  std::function<shell::Result<shell::Url>()> shown_address;  // blocks for the UI thread
  std::function<shell::Status(const shell::Url&)> navigate;  // posted, not waited for
  // How long ago the window went back to its start page because the live
  // site failed to load in it, or nothing if it never did.
  std::function<std::optional<std::chrono::milliseconds>()> since_failed_load_fallback;
};

struct Connectivity {
  std::function<asio::awaitable<bool>()> probe;
  // The verdict of the probe begun at start-up, for the first attempt only,
  // if it is still fresh; nothing otherwise (see HeadStart).
  std::function<asio::awaitable<std::optional<bool>>()> take_head_start;
  std::function<asio::awaitable<void>(std::chrono::milliseconds)> sleep;
  std::function<std::optional<MainWindow>()> find_main_window;
  // A copy of the address in LocalPage, taken under its lock.
  std::function<std::optional<shell::Url>()> copy_local_page;
  // Starts a watchdog on this same world and returns at once.
  std::function<void()> start_watchdog;
  // How many times the desktop has reported the network gone so far.
  std::function<std::uint64_t()> network_losses;
  // Like sleep, but ends early once network_losses() differs from `seen`.
  std::function<asio::awaitable<void>(std::chrono::milliseconds, std::uint64_t seen)> sleep_unless_lost;
};

// The world of a running application: the real probe, the runtime's timers,
// the window labelled "main" and the LocalPage managed by `app`.
Connectivity real_connectivity(shell::AppHandle app);

}  // namespace lumora
