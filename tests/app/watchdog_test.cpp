// The watchdog's cycles, in virtual time.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "fake_world.h"
#include "watchdog.h"

namespace {

using lumora::testing::FakeWorld;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

void run_to_end(FakeWorld& world) {
  asio::io_context io;
  bool ended = false;
  asio::co_spawn(io, lumora::connection_watchdog(world.connectivity()), [&](std::exception_ptr error) {
    EXPECT_FALSE(error);
    ended = true;
  });
  io.run();
  ASSERT_TRUE(ended);
}

struct Case {
  const char* name;
  std::deque<bool> verdicts;
  bool sent_back;
};

TEST(Watchdog, SendsTheWindowBackOnlyAfterThreeFailedProbesInARow) {
  const Case cases[] = {
      {"three failures", {false, false, false}, true},
      {"fail, fail, succeed, fail, fail", {false, false, true, false, false}, false},
      {"a success clears the count", {false, false, true, false, false, false}, true},
      {"alternating", {false, true, false, true, false, false}, false},
      {"success throughout", {true, true, true, true}, false},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.verdicts = c.verdicts;
    run_to_end(world);
    EXPECT_EQ(world.probe_started.size(), c.verdicts.size()) << c.name;
    EXPECT_EQ(world.navigations.size(), c.sent_back ? 1u : 0u) << c.name;
  }
}

TEST(Watchdog, ProbesTenSecondsAfterEachProbeEndsAndReturnsToTheLocalPage) {
  FakeWorld world;
  world.verdicts = {false, false, false};
  world.probe_takes = 6s;  // probes that run into their deadline
  run_to_end(world);
  ASSERT_EQ(world.probe_started.size(), 3u);
  EXPECT_EQ(world.probe_started[0], 10s);  // never before the first wait
  EXPECT_EQ(world.probe_started[1], 26s);
  EXPECT_EQ(world.probe_started[2], 42s);
  ASSERT_EQ(world.navigations.size(), 1u);
  EXPECT_EQ(world.navigations[0].second, "lumora://app/index.html");
  EXPECT_GE(world.navigations[0].first - world.probe_started[0], 20s);
}

// When the desktop reports the network gone: probe now (but never within
// 2 s of the last probe), then every 2 s until a probe succeeds. Probes take
// no time here, so each case reads as the probes' start times.
TEST(Watchdog, ProbesAtOnceWhenTheNetworkIsReportedGone) {
  struct Reported {
    const char* name;
    std::deque<bool> verdicts;
    std::vector<milliseconds> losses_at;
    std::uint64_t losses_before;
    std::vector<milliseconds> probes;
    bool sent_back;
  };
  const Reported cases[] = {
      {"no report: every 10 s", {true, true, true}, {}, 0, {10s, 20s, 30s}, false},
      {"gone in mid-wait: at once", {true, true, true}, {14s}, 0, {10s, 14s, 24s}, false},
      {"gone in the first wait", {true, true}, {3s}, 0, {3s, 13s}, false},
      {"gone just after a probe: 2 s after it", {true, true, true}, {10'500ms}, 0, {10s, 12s, 22s}, false},
      {"2 s apart until a success", {true, false, false, true, true}, {15s}, 0, {10s, 15s, 17s, 19s, 29s}, false},
      {"three failures still needed", {true, false, false, false}, {15s}, 0, {10s, 15s, 17s, 19s}, true},
      {"a failure after the success waits 10 s", {true, false, true, false, false, true},
       {15s}, 0, {10s, 15s, 17s, 27s, 37s, 47s}, false},
      {"reports before the start are not news", {true, true}, {}, 2, {10s, 20s}, false},
      {"gone again while hurried: still 2 s apart", {true, false, false, true}, {15s, 16s, 16'500ms}, 0,
       {10s, 15s, 17s, 19s}, false},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.verdicts = c.verdicts;
    world.losses_at = c.losses_at;
    world.losses_before = c.losses_before;
    run_to_end(world);
    EXPECT_EQ(world.probe_started, c.probes) << c.name;
    EXPECT_EQ(world.navigations.size(), c.sent_back ? 1u : 0u) << c.name;
  }
}

TEST(Watchdog, AReportDuringAProbeBringsTheNextOneForward) {
  FakeWorld world;
  world.verdicts = {true, true, true};
  world.probe_takes = 3s;
  world.losses_at = {11s};  // while the first probe runs
  run_to_end(world);
  // The first probe's success does not clear a report that came after it
  // began: the next probe comes 2 s after it ends, not 10 s.
  EXPECT_EQ(world.probe_started, (std::vector<milliseconds>{10s, 15s, 28s}));
}

TEST(Watchdog, AFlappingLinkBringsNoStormOfProbes) {
  FakeWorld world;
  for (int i = 0; i < 10; ++i) world.verdicts.insert(world.verdicts.end(), {true, false, false});
  for (milliseconds at = 11s; at < 120s; at += 100ms) world.losses_at.push_back(at);
  run_to_end(world);
  ASSERT_EQ(world.probe_started.size(), 30u);
  EXPECT_TRUE(world.navigations.empty());
  for (std::size_t i = 1; i < world.probe_started.size(); ++i) {
    EXPECT_GE(world.probe_started[i] - world.probe_started[i - 1], 2s) << "probe " << i;
  }
}

TEST(Watchdog, EndsWithoutProbingWhenTheSiteIsNotShown) {
  struct NotShown {
    const char* name;
    bool window_exists;
    std::optional<std::string> shown;
  };
  const NotShown cases[] = {
      {"the window is gone", false, "https://live.test/"},
      {"the address cannot be read", true, std::nullopt},
      {"the local page (not https)", true, "lumora://app/index.html"},
      {"a plain http page", true, "http://live.test/auth/login"},
      {"the engine's blank page", true, "about:blank"},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.verdicts = {false, false, false};
    world.window_exists = c.window_exists;
    world.shown = c.shown;
    run_to_end(world);
    EXPECT_TRUE(world.probe_started.empty()) << c.name;
    EXPECT_TRUE(world.navigations.empty()) << c.name;
  }
}

TEST(Watchdog, KeepsWatchingWhenTheUserFollowsALinkToAnotherHttpsSite) {
  FakeWorld world;
  world.shown = "HTTPS://elsewhere.test/some/page";
  world.verdicts = {false, false, false};
  run_to_end(world);
  EXPECT_EQ(world.probe_started.size(), 3u);
  EXPECT_EQ(world.navigations.size(), 1u);
}

TEST(Watchdog, EndsQuietlyWhenThereIsNoPageToReturnToOrTheReturnIsRefused) {
  for (const bool local_page_empty : {true, false}) {
    FakeWorld world;
    world.verdicts = {false, false, false, true};  // a fourth probe would mean it went on
    if (local_page_empty) world.local_page.reset();
    world.navigation_refused = !local_page_empty;
    run_to_end(world);
    EXPECT_EQ(world.probe_started.size(), 3u);
    EXPECT_TRUE(world.navigations.empty());
  }
}

}  // namespace
