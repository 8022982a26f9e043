#include "shell/network.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

#include "network_reports.h"

namespace shell::network {
namespace {

// A sleep in progress. Its timer is touched only on its strand: an Asio
// timer is not safe to cancel from another thread while it is waited on.
struct Sleeper {
  asio::any_io_executor strand;
  std::shared_ptr<asio::steady_timer> timer;
};

struct Losses {
  std::atomic<std::uint64_t> count{0};
  std::mutex mutex;  // guards sleepers, and orders each count against them
  std::list<Sleeper> sleepers;
};

Losses& losses_seen() {
  static auto* instance = new Losses;  // never destroyed: tasks may outlive main
  return *instance;
}

// Runs on a strand of its own (see sleep_unless_lost).
asio::awaitable<bool> sleep_on_strand(std::chrono::milliseconds delay, std::uint64_t seen) {
  auto& hub = losses_seen();
  auto strand = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(strand, delay);
  std::list<Sleeper>::iterator entry;
  {
    std::lock_guard lock(hub.mutex);
    // Checked under the lock that report_loss takes: a loss either comes
    // before (and is seen here) or finds this sleeper registered.
    if (hub.count.load() != seen) co_return true;
    entry = hub.sleepers.insert(hub.sleepers.end(), Sleeper{strand, timer});
  }
  // A cancel posted by report_loss runs on this strand after this handler,
  // so it always finds the wait started.
  std::error_code ignored;
  co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  std::lock_guard lock(hub.mutex);
  hub.sleepers.erase(entry);
  co_return hub.count.load() != seen;
}

}  // namespace

std::uint64_t losses() { return losses_seen().count.load(); }

asio::awaitable<bool> sleep_unless_lost(std::chrono::milliseconds delay, std::uint64_t seen) {
  auto executor = co_await asio::this_coro::executor;
  co_return co_await asio::co_spawn(asio::make_strand(executor), sleep_on_strand(delay, seen), asio::use_awaitable);
}

void report_loss() {
  auto& hub = losses_seen();
  std::lock_guard lock(hub.mutex);
  hub.count.fetch_add(1);
  for (const auto& sleeper : hub.sleepers) {
    asio::post(sleeper.strand, [timer = sleeper.timer] { timer->cancel(); });
  }
}

}  // namespace shell::network
