// The start-up probe's verdict, on the shell's real runtime.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <thread>
#include <future>
#include <optional>

#include "head_start.h"
#include "shell/runtime.h"

namespace {

using std::chrono::milliseconds;

std::optional<bool> take(lumora::HeadStart& head_start) {
  return asio::co_spawn(shell::runtime::executor(), head_start.take(), asio::use_future).get();
}

// Each start of the probe is counted through probes, and it answers verdict after a real timer of
// the given delay. probes must outlive the probe's run.
std::function<asio::awaitable<bool>()> probe_taking(milliseconds delay, bool verdict, int* probes) {
  return [=]() -> asio::awaitable<bool> {
    ++*probes;
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
    co_return verdict;
  };
}

TEST(HeadStart, TheFirstTakeWaitsForTheVerdictAndLaterOnesGetNothing) {
  for (const bool verdict : {true, false}) {
    lumora::HeadStart head_start;
    int probes = 0;
    head_start.begin(probe_taking(milliseconds(100), verdict, &probes));
    // This begin has zero delay and the opposite verdict. The take still returns the first
    // verdict, and probes stays 1, so this second begin started nothing.
    head_start.begin(probe_taking(milliseconds(0), !verdict, &probes));  // once only
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(take(head_start), std::optional<bool>(verdict));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, milliseconds(80)) << "it waited for the probe";
    EXPECT_EQ(take(head_start), std::nullopt);
    EXPECT_EQ(probes, 1);
  }
}

TEST(HeadStart, AStaleVerdictOrNoProbeAtAllGivesNothing) {
  // The verdict is ready almost at once but is taken after 200 ms, beyond its 50 ms limit.
  lumora::HeadStart stale(milliseconds(50));
  int probes = 0;
  stale.begin(probe_taking(milliseconds(0), true, &probes));
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(take(stale), std::nullopt);

  lumora::HeadStart never_begun;
  EXPECT_EQ(take(never_begun), std::nullopt);
}

// The main window gets ready once the site is found, whether the verdict
// came before the setup step asked or after; never for a false verdict.
TEST(HeadStart, WhenFoundRunsOnceForATrueVerdictWhicheverComesFirst) {
  struct Case {
    bool verdict;
    bool asked_before_verdict;
    int expected_calls;
  };
  for (const Case c : {Case{true, true, 1}, Case{true, false, 1}, Case{false, true, 0}, Case{false, false, 0}}) {
    int probes = 0;
    // This constructor starts the probe at once. A 100 ms probe lets when_found register first;
    // otherwise the 100 ms sleep lets the 0 ms probe finish first.
    lumora::HeadStart head_start(probe_taking(milliseconds(c.asked_before_verdict ? 100 : 0), c.verdict, &probes));
    std::atomic<int> calls{0};
    if (!c.asked_before_verdict) std::this_thread::sleep_for(milliseconds(100));
    head_start.when_found([&calls] { ++calls; });
    EXPECT_EQ(take(head_start), std::optional<bool>(c.verdict)) << "the page's first attempt still takes it";
    // The pause gives any when_found callback time to run before calls is read.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(calls.load(), c.expected_calls) << "verdict " << c.verdict << ", asked before it: "
                                              << c.asked_before_verdict;
    EXPECT_EQ(probes, 1);
  }
}

}  // namespace
