// Sleeps that a report of the network going away cuts short, on real timers
// and real threads. The count is the process's own, so each case reads it
// first and counts from there.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "network_reports.h"
#include "shell/network.h"

namespace {

using namespace std::chrono_literals;
using shell::network::losses;
using shell::network::report_loss;
using shell::network::sleep_unless_lost;

struct Outcome {
  bool ended_by_loss = false;
  std::chrono::steady_clock::duration took{};
};

// One sleep on its own io_context thread; the future is ready when it ends.
std::future<Outcome> sleep_in_background(std::chrono::milliseconds delay, std::uint64_t seen,
                                         std::promise<void>* started = nullptr) {
  return std::async(std::launch::async, [=] {
    asio::io_context io;
    Outcome outcome;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          const auto begin = std::chrono::steady_clock::now();
          if (started) started->set_value();
          outcome.ended_by_loss = co_await sleep_unless_lost(delay, seen);
          outcome.took = std::chrono::steady_clock::now() - begin;
        },
        [](std::exception_ptr error) { EXPECT_FALSE(error); });
    io.run();
    return outcome;
  });
}

TEST(NetworkLosses, ASleepWithoutAReportLastsItsWholeDelay) {
  auto sleep = sleep_in_background(50ms, losses());
  ASSERT_EQ(sleep.wait_for(10s), std::future_status::ready);
  const auto outcome = sleep.get();
  EXPECT_FALSE(outcome.ended_by_loss);
  EXPECT_GE(outcome.took, 50ms);
}

TEST(NetworkLosses, AReportDuringTheSleepEndsItAtOnce) {
  std::promise<void> started;
  auto running = started.get_future();
  auto sleep = sleep_in_background(std::chrono::minutes(10), losses(), &started);
  running.wait();
  std::this_thread::sleep_for(20ms);  // well into the wait, usually; either order must work
  report_loss();
  ASSERT_EQ(sleep.wait_for(10s), std::future_status::ready) << "the sleep went on after the report";
  EXPECT_TRUE(sleep.get().ended_by_loss);
}

TEST(NetworkLosses, ALossBeforeTheSleepBeganEndsItBeforeItWaits) {
  const auto seen = losses();
  report_loss();
  EXPECT_EQ(losses(), seen + 1);
  auto sleep = sleep_in_background(std::chrono::minutes(10), seen);
  ASSERT_EQ(sleep.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(sleep.get().ended_by_loss);
}

TEST(NetworkLosses, OneReportWakesEverySleeperOnAPool) {
  asio::thread_pool pool(4);
  constexpr int kSleepers = 32;
  std::atomic<int> woken{0}, registered{0};
  const auto seen = losses();
  for (int i = 0; i < kSleepers; ++i) {
    asio::co_spawn(
        pool,
        [&]() -> asio::awaitable<void> {
          ++registered;
          if (co_await sleep_unless_lost(std::chrono::minutes(10), seen)) ++woken;
        },
        [](std::exception_ptr error) { EXPECT_FALSE(error); });
  }
  while (registered < kSleepers) std::this_thread::sleep_for(1ms);
  report_loss();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (woken < kSleepers && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(woken.load(), kSleepers);
  pool.join();
}

// Sleeps that start, end by their timers and end by reports all at once: no
// sleep may be left waiting out its long delay after a report it could see.
TEST(NetworkLosses, ReportsRacingShortSleepsLeaveNoSleeperBehind) {
  asio::thread_pool pool(4);
  std::atomic<int> done{0};
  constexpr int kRounds = 400;
  std::atomic<bool> reporting{true};
  std::thread reporter([&] {
    while (reporting) {
      report_loss();
      std::this_thread::sleep_for(100us);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    asio::co_spawn(
        pool,
        [&, i]() -> asio::awaitable<void> {
          // Half end by their timers, half only by a report.
          const auto delay = i % 2 ? 1ms : std::chrono::milliseconds(std::chrono::minutes(10));
          co_await sleep_unless_lost(delay, losses());
          ++done;
        },
        [](std::exception_ptr error) { EXPECT_FALSE(error); });
  }
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (done < kRounds && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  reporting = false;
  reporter.join();
  EXPECT_EQ(done.load(), kRounds);
  pool.join();
}

}  // namespace
