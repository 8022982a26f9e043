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
