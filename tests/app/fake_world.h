// A world for the command and the watchdog in virtual time: sleeps and
// probes move a clock instead of waiting, the probe's verdicts and the
// network's losses are scripted, and the main window records what it is
// asked to do.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connectivity.h"

namespace lumora::testing {

using std::chrono::milliseconds;

struct FakeWorld {
  milliseconds now{0};
  std::deque<bool> verdicts;  // one per probe; the user closes the window after the last
  std::optional<bool> head_start;  // the start-up probe's fresh verdict, taken once
  milliseconds probe_takes{0};
  std::vector<milliseconds> probe_started;  // when each probe began
  bool window_exists = true;
  std::optional<std::string> shown = "https://live.test/auth/login";  // nothing: unreadable
  bool navigation_refused = false;
  std::vector<std::pair<milliseconds, std::string>> navigations;
  std::optional<shell::Url> local_page = shell::Url::parse("lumora://app/index.html");
  int watchdogs_started = 0;
  std::optional<milliseconds> failed_load_fallback_at;  // when the window last fell back from a failed load
  std::uint64_t losses_before = 0;     // network losses reported before the start
  std::vector<milliseconds> losses_at;  // when the network is reported gone, in order

  std::uint64_t losses_by_now() const {
    std::uint64_t count = losses_before;
    for (const auto at : losses_at) count += at <= now ? 1 : 0;
    return count;
  }

  Connectivity connectivity() {
    return Connectivity{
        .probe = [this]() -> asio::awaitable<bool> {
          probe_started.push_back(now);
          now += probe_takes;
          if (verdicts.empty()) co_return false;
          const bool verdict = verdicts.front();
          verdicts.pop_front();
          if (verdicts.empty()) window_exists = false;
          co_return verdict;
        },
        .take_head_start = [this]() -> asio::awaitable<std::optional<bool>> {
          co_return std::exchange(head_start, std::nullopt);
        },
        .sleep = [this](milliseconds delay) -> asio::awaitable<void> {
          now += delay;
          co_return;
        },
        .find_main_window = [this]() -> std::optional<MainWindow> {
          if (!window_exists) return std::nullopt;
          return MainWindow{
              .shown_address = [this]() -> shell::Result<shell::Url> {
                auto url = shown ? shell::Url::parse(*shown) : std::nullopt;
                if (!url) return shell::Error{"unreadable"};
                return *url;
              },
              .navigate = [this](const shell::Url& url) -> shell::Status {
                if (navigation_refused) return shell::Error{"refused"};
                navigations.emplace_back(now, url.str());
                return shell::ok_status();
              },
              .since_failed_load_fallback = [this]() -> std::optional<milliseconds> {
                if (!failed_load_fallback_at) return std::nullopt;
                return now - *failed_load_fallback_at;
              },
          };
        },
        .copy_local_page = [this] { return local_page; },
        .start_watchdog = [this] { ++watchdogs_started; },
        .network_losses = [this] { return losses_by_now(); },
        .sleep_unless_lost = [this](milliseconds delay, std::uint64_t seen) -> asio::awaitable<void> {
          if (losses_by_now() != seen) co_return;
          const milliseconds end = now + delay;
          for (const auto at : losses_at) {
            if (at > now && at <= end) {
              now = at;
              co_return;
            }
          }
          now = end;
        },
    };
  }
};

}  // namespace lumora::testing
