// The first probe, begun with the program rather than when the page first
// asks: the page's first attempt takes its verdict if it is fresh by then,
// so that the first hand-over does not wait for a probe that starts only
// once the page has loaded. Nothing is handed over before a verdict.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>

namespace lumora {

// How old the head start's verdict may be when the page first asks.
inline constexpr std::chrono::milliseconds kHeadStartFreshness{3'000};

class HeadStart {
 public:
  explicit HeadStart(std::chrono::milliseconds freshness = kHeadStartFreshness);
  // Begins `probe` at once: made while the program assembles, the probe
  // runs while the toolkit starts and the window is made.
  explicit HeadStart(std::function<asio::awaitable<bool>()> probe,
                     std::chrono::milliseconds freshness = kHeadStartFreshness);

  // Starts `probe` on the shell's runtime; once only.
  void begin(std::function<asio::awaitable<bool>()> probe);

  // Calls `found` once if the verdict is true: at once when it is in
  // already (on the caller's thread), or when it comes (on a runtime
  // thread). Never for a false verdict. One call only.
  void when_found(std::function<void()> found);

  // For the first call after begin(): waits for the verdict if it is not in
  // yet, and gives it if it is at most `freshness` old. Nothing for a stale
  // verdict, for every later call, or when nothing was begun.
  asio::awaitable<std::optional<bool>> take();

 private:
  struct Verdict {
    bool answered;
    std::chrono::steady_clock::time_point at;
  };
  static asio::awaitable<void> run(std::function<asio::awaitable<bool>()> probe, HeadStart* self);

  std::chrono::milliseconds freshness_;
  std::atomic<bool> begun_{false};
  std::atomic<bool> taken_{false};
  asio::experimental::concurrent_channel<void(asio::error_code, Verdict)> verdict_;
  // Held only to hand `found_` over, never while it runs.
  std::mutex found_lock_;
  std::optional<bool> answered_;
  std::function<void()> found_;
};

}  // namespace lumora
