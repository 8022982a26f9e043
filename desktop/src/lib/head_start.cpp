#include "head_start.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

#include "shell/marks.h"
#include "shell/runtime.h"

namespace lumora {

// One slot: the verdict waits there for the page's first attempt.
HeadStart::HeadStart(std::chrono::milliseconds freshness)
    : freshness_(freshness), verdict_(shell::runtime::executor(), 1) {}

HeadStart::HeadStart(std::function<asio::awaitable<bool>()> probe, std::chrono::milliseconds freshness)
    : HeadStart(freshness) {
  begin(std::move(probe));
}

void HeadStart::begin(std::function<asio::awaitable<bool>()> probe) {
  if (begun_.exchange(true)) return;
  shell::mark("head-start");
  shell::runtime::spawn_detached(run(std::move(probe), this));
}

// The state lives as long as the application, so `self` outlives the probe.
asio::awaitable<void> HeadStart::run(std::function<asio::awaitable<bool>()> probe, HeadStart* self) {
  const bool answered = co_await probe();
  shell::mark("verdict", answered ? "true" : "false");
  std::function<void()> found;
  {
    std::lock_guard lock(self->found_lock_);
    self->answered_ = answered;
    if (answered) found = std::exchange(self->found_, nullptr);
  }
  // Before the page's first attempt can take the verdict: the window gets
  // ready before it is asked to load the site.
  if (found) found();
  self->verdict_.try_send(asio::error_code{}, Verdict{answered, std::chrono::steady_clock::now()});
}

void HeadStart::when_found(std::function<void()> found) {
  {
    std::lock_guard lock(found_lock_);
    if (!answered_) {
      found_ = std::move(found);
      return;
    }
    if (!*answered_) return;
  }
  found();
}

asio::awaitable<std::optional<bool>> HeadStart::take() {
  if (!begun_.load() || taken_.exchange(true)) co_return std::nullopt;
  auto [error, verdict] = co_await verdict_.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  if (error || std::chrono::steady_clock::now() - verdict.at > freshness_) co_return std::nullopt;
  co_return verdict.answered;
}

}  // namespace lumora
