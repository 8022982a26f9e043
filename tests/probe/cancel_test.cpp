// A caller that abandons a probe gets its request released at once.
#include <gtest/gtest.h>

#include <future>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include "hermetic.h"
#include "shell/runtime.h"
#include "world.h"

namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;
using probe_test::World;

// "At once": far below the 6 s a stalled probe would take and the 10 s the
// stub resolver makes a lookup wait, with room for a busy sanitizer build.
constexpr std::chrono::milliseconds kAtOnce{2000};

// Races the probe against a timer, as a caller with its own time limit
// would; yields how long the whole race took and which side won.
struct Race {
  std::chrono::milliseconds took;
  bool probe_won;
};

Race race(lumora::probe::ProbeTarget target, std::chrono::milliseconds limit) {
  // A strand keeps the race's own steps in order, as a caller's would be.
  auto strand = asio::make_strand(shell::runtime::executor());
  auto run = [](lumora::probe::ProbeTarget target,
                std::chrono::milliseconds limit) -> asio::awaitable<Race> {
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    const auto start = Clock::now();
    auto probe = lumora::probe::probe_target(std::move(target));
    auto wait = timer.async_wait(asio::use_awaitable);
    const auto winner = co_await (std::move(probe) || std::move(wait));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    co_return Race{took, winner.index() == 0};
  };
  return asio::co_spawn(strand, run(std::move(target), limit), asio::use_future).get();
}

TEST(ProbeCancel, RaceWithTimerReleasesTheConnection) {
  const std::size_t index = World::get().site->connections().size();
  const Race result = race(probe_test::target("https://site.test/silence?t=race"), 300ms);
  EXPECT_FALSE(result.probe_won);
  // `||` waits for the losing probe to finish: it did so at once.
  EXPECT_LT(result.took, kAtOnce);
  EXPECT_TRUE(World::get().site->wait_client_gone(index, kAtOnce))
      << "the connection stayed open after the probe was abandoned";
}

TEST(ProbeCancel, CancellationSignalReleasesTheConnection) {
  const std::size_t index = World::get().site->connections().size();
  auto strand = asio::make_strand(shell::runtime::executor());
  asio::cancellation_signal signal;
  auto verdict = asio::co_spawn(
      strand, lumora::probe::probe_target(probe_test::target("https://site.test/silence?t=signal")),
      asio::bind_cancellation_slot(signal.slot(), asio::use_future));
  // Wait until the request is in flight, then cancel from the strand, as
  // the task's own executor would.
  const auto gone_before = World::get().site->wait_client_gone(index, 300ms);
  EXPECT_FALSE(gone_before);
  const auto cancelled_at = Clock::now();
  asio::post(strand, [&signal] { signal.emit(asio::cancellation_type::terminal); });
  EXPECT_EQ(verdict.wait_for(kAtOnce), std::future_status::ready);
  EXPECT_LT(Clock::now() - cancelled_at, kAtOnce);
  EXPECT_FALSE(verdict.get());
  EXPECT_TRUE(World::get().site->wait_client_gone(index, kAtOnce));
}

TEST(ProbeCancel, DuringANameLookupThatNeverAnswers) {
  if (!probe_test::hermetic::active()) GTEST_SKIP() << "needs the private namespace";
  // The stub DNS server never answers names under "hang.", and the
  // resolver would wait 10 s for it: a cancellation that waited for the
  // lookup (libcurl's resolver thread) would take that long.
  const Race result = race(probe_test::target("https://hang.invalid/"), 300ms);
  EXPECT_FALSE(result.probe_won);
  EXPECT_LT(result.took, kAtOnce);
  const auto queries = probe_test::hermetic::dns_queries();
  EXPECT_NE(std::find(queries.begin(), queries.end(), "hang.invalid"), queries.end())
      << "the lookup never reached the stub";

  // The I/O thread is not held up by the abandoned lookup.
  EXPECT_TRUE(probe_test::probe(probe_test::target("https://site.test/status/200")).verdict);
}

TEST(ProbeCancel, OthersCarryOn) {
  // One probe abandoned while another runs on: the other still answers.
  std::promise<bool> other_verdict;
  auto other = asio::co_spawn(
      shell::runtime::executor(),
      lumora::probe::probe_target(probe_test::target("https://site.test/late?ms=800&t=other")),
      asio::use_future);
  const Race result = race(probe_test::target("https://site.test/silence?t=abandoned"), 200ms);
  EXPECT_FALSE(result.probe_won);
  EXPECT_TRUE(other.get());
}

}  // namespace
