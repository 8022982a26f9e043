// retry_connection on a fake world.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "command.h"
#include "fake_world.h"
#include "probe.h"

namespace {

using lumora::testing::FakeWorld;

// Every call is spawned before io.run(), so the calls interleave on one thread, and run() returns
// only after all of them finish. Answers are pushed in completion order, and each completion also
// checks that no exception escaped retry_connection.
std::vector<bool> run_calls(lumora::Connectivity connectivity, int calls) {
  asio::io_context io;
  std::vector<bool> answers;
  for (int i = 0; i < calls; ++i) {
    asio::co_spawn(io, lumora::retry_connection(connectivity), [&](std::exception_ptr error, bool answer) {
      EXPECT_FALSE(error);
      answers.push_back(answer);
    });
  }
  io.run();
  return answers;
}

TEST(RetryConnection, AnswersTrueOnlyWhenTheWindowIsOnItsWayToTheSignInPage) {
  struct Case {
    const char* name;
    bool site_answers, window_exists, navigation_refused;
    bool answer;
  };
  const Case cases[] = {
      {"site unreachable", false, true, false, false},
      {"site answers", true, true, false, true},
      // The page reads true as "the window is leaving"; with no navigation it
      // would wait on its spinner for good, so these answer false and the
      // page keeps retrying.
      {"no main window", true, false, false, false},
      {"navigation refused", true, true, true, false},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.verdicts = {c.site_answers, true};  // one for the call; the window stays open
    world.window_exists = c.window_exists;
    world.navigation_refused = c.navigation_refused;
    // The fake probe pops one verdict per call, and the window closes only once the deque is
    // empty. A single call therefore leaves one verdict behind, and find_main_window still sees
    // the window when c.window_exists is true.
    const auto answers = run_calls(world.connectivity(), 1);
    ASSERT_EQ(answers.size(), 1u) << c.name;
    EXPECT_EQ(answers[0], c.answer) << c.name;
    // A watchdog and a navigation follow only a true answer. So the three false cases are told
    // apart only by their inputs, not by any trace in the world.
    EXPECT_EQ(world.watchdogs_started, c.answer ? 1 : 0) << c.name;
    EXPECT_EQ(world.navigations.size(), c.answer ? 1u : 0u) << c.name;
    if (c.answer) {
      // Each navigation is recorded as (virtual time, url.str()), so .second is the address the
      // window was sent to.
      EXPECT_EQ(world.navigations[0].second, lumora::sign_in_address()) << c.name;
    }
    // Exactly one probe runs in every case. This includes the cases with no window and with a
    // refused navigation, so neither of those stops the probe.
    EXPECT_EQ(world.probe_started.size(), 1u) << c.name;
  }
}

TEST(RetryConnection, TheFirstCallTakesTheStartUpProbesFreshVerdictAndLaterOnesProbe) {
  struct Case {
    const char* name;
    std::optional<bool> head_start;
    bool site_answers;  // to a probe of the call's own
    bool answer;
    std::size_t probes;
  };
  const Case cases[] = {
      {"the start-up probe found the site", true, false, true, 0},
      {"the start-up probe found it down", false, true, false, 0},
      {"no fresh verdict: the call probes", std::nullopt, true, true, 1},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.head_start = c.head_start;
    // The call's own probe would answer c.site_answers, which is the opposite of c.head_start in
    // the first two cases. The answer and a probe count of zero therefore show the head-start
    // verdict was used instead of probing.
    world.verdicts = {c.site_answers, true, true};
    EXPECT_EQ(run_calls(world.connectivity(), 1), std::vector<bool>{c.answer}) << c.name;
    EXPECT_EQ(world.probe_started.size(), c.probes) << c.name;
    EXPECT_EQ(world.navigations.size(), c.answer ? 1u : 0u) << c.name;
  }
  FakeWorld world;
  world.head_start = false;
  world.verdicts = {true, true};
  auto connectivity = world.connectivity();
  // Both calls share one world, because the closures capture it by pointer. The first call
  // consumes head_start = false through std::exchange and answers without probing.
  run_calls(connectivity, 1);
  EXPECT_EQ(run_calls(connectivity, 1), std::vector<bool>{true}) << "the second call probes";
  // Only the second call probed. It popped the first true, and the one left keeps the window open
  // for its navigation.
  EXPECT_EQ(world.probe_started.size(), 1u);
}

TEST(RetryConnection, OverlappingCallsEachNavigateAndStartAWatchdog) {
  FakeWorld world;
  auto connectivity = world.connectivity();
  int probes_in_flight = 0, most_in_flight = 0;
  // This replaces the scripted probe with one that waits on a real 20 ms timer, so both spawned
  // calls sit inside their probes at the same moment. Because verdicts is never popped, the fake
  // window never closes.
  connectivity.probe = [&]() -> asio::awaitable<bool> {
    most_in_flight = std::max(most_in_flight, ++probes_in_flight);
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(20));
    co_await timer.async_wait(asio::use_awaitable);
    --probes_in_flight;
    co_return true;
  };
  const auto answers = run_calls(connectivity, 2);
  EXPECT_EQ(answers, (std::vector<bool>{true, true}));
  EXPECT_EQ(most_in_flight, 2);
  EXPECT_EQ(world.navigations.size(), 2u);
  EXPECT_EQ(world.watchdogs_started, 2);
}

TEST(RetryConnection, HoldsOffForFifteenSecondsAfterTheWindowFellBackFromAFailedLoad) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::optional<milliseconds> failed_load_fallback_ago;  // nothing: never
    bool site_answers;
    bool probed, answer;
  };
  const Case cases[] = {
      {"never fell back", std::nullopt, true, true, true},
      {"fell back just now", milliseconds(0), true, false, false},
      {"fell back 14.999 s ago", milliseconds(14'999), true, false, false},
      {"fell back 15 s ago", milliseconds(15'000), true, true, true},
      {"fell back a minute ago", milliseconds(60'000), true, true, true},
      {"fell back 15 s ago, site down", milliseconds(15'000), false, true, false},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    // now starts at 100 s so that now minus each offset stays non-negative.
    // since_failed_load_fallback then returns exactly the case's offset: for example, 100'000 −
    // (100'000 − 14'999) = 14'999 ms.
    world.now = milliseconds(100'000);
    if (c.failed_load_fallback_ago) world.failed_load_fallback_at = world.now - *c.failed_load_fallback_ago;
    world.verdicts = {c.site_answers, true};
    const auto answers = run_calls(world.connectivity(), 1);
    ASSERT_EQ(answers.size(), 1u) << c.name;
    EXPECT_EQ(answers[0], c.answer) << c.name;
    // The 14'999 and 15'000 cases fix the bound: a call is held off only while less than 15 s have
    // passed. A held-off call answers false without probing at all.
    EXPECT_EQ(world.probe_started.size(), c.probed ? 1u : 0u) << c.name;
    EXPECT_EQ(world.navigations.size(), c.answer ? 1u : 0u) << c.name;
    EXPECT_EQ(world.watchdogs_started, c.answer ? 1 : 0) << c.name;
  }
}

TEST(RetryConnection, TheFirstHandOverAfterAFailedLoadIsTheOfflinePanelsAutomaticRetry) {
  using std::chrono::milliseconds;
  FakeWorld world;
  // Only one verdict is popped in this test, so the window stays open for the final navigation.
  world.verdicts = {true, true, true};
  world.failed_load_fallback_at = milliseconds(0);
  // The start page loads again and asks at once; then the user presses "Try
  // again" twice; then the countdown of 15 s that the first answer started
  // runs out.
  for (const milliseconds at : {milliseconds(400), milliseconds(3'000), milliseconds(14'900)}) {
    world.now = at;
    EXPECT_EQ(run_calls(world.connectivity(), 1), std::vector<bool>{false}) << at.count() << " ms";
  }
  world.now = milliseconds(15'400);
  EXPECT_EQ(run_calls(world.connectivity(), 1), std::vector<bool>{true});
  // The only probe began at 15'400, so the calls at 400, 3'000 and 14'900 never probed. The
  // navigation is stamped 15'400 as well, so the fake clock did not advance between the probe and
  // the navigation.
  EXPECT_EQ(world.probe_started, std::vector<milliseconds>{milliseconds(15'400)});
  ASSERT_EQ(world.navigations.size(), 1u);
  EXPECT_EQ(world.navigations[0].first, milliseconds(15'400));
}

TEST(SignInAddress, IsTheHttpsLoginPageOfTheLiveSite) {
  const auto url = shell::Url::parse(lumora::sign_in_address());
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_FALSE(url->port());
  EXPECT_EQ(url->path(), "/auth/login");
  // Rebuilding the string from the parts means there can be no query, fragment or trailing slash
  // beyond "/auth/login".
  EXPECT_EQ(url->str(), "https://" + url->host() + "/auth/login");
}

}  // namespace
