// Runs N connection watchdogs of the product, in real time, against the
// stand-in live site, and reports what they cost this process.
//
//   bench_watchdog N SECONDS
//
// The window of measurement starts 5 s after the watchdogs do and lasts
// SECONDS; with SECONDS a multiple of 10 it holds whole cycles only (each
// watchdog probes at 10 s, 20 s, ...), and both of its ends fall between
// probes, when every watchdog sleeps and the heap holds just what the
// watchdogs keep between cycles.
//
// Each watchdog gets the real probe (probe_live_site, whose name leads to
// the stand-in inside the driver's network namespace) and the runtime's real
// timers; only the window is a fake, one that always shows the live site,
// so that no watchdog ever ends. Prints one line of key=value figures.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>

#include <asio/co_spawn.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include "connectivity.h"
#include "measure.h"
#include "probe.h"
#include "shell/network.h"
#include "shell/runtime.h"
#include "watchdog.h"

namespace {

std::atomic<long> probes{0}, answered{0}, navigations{0};

asio::awaitable<bool> counted_probe() {
  const bool verdict = co_await lumora::probe_live_site();
  probes.fetch_add(1);
  if (verdict) answered.fetch_add(1);
  co_return verdict;
}

asio::awaitable<void> sleep_for(std::chrono::milliseconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  std::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

lumora::Connectivity world() {
  static const shell::Url live = *shell::Url::parse(lumora::sign_in_address());
  static const shell::Url local = *shell::Url::parse("lumora://app/index.html");
  return lumora::Connectivity{
      .probe = counted_probe,
      .sleep = sleep_for,
      .find_main_window = []() -> std::optional<lumora::MainWindow> {
        return lumora::MainWindow{
            .shown_address = []() -> shell::Result<shell::Url> { return live; },
            .navigate = [](const shell::Url&) -> shell::Status {
              navigations.fetch_add(1);
              return shell::ok_status();
            },
        };
      },
      .copy_local_page = []() -> std::optional<shell::Url> { return local; },
      .start_watchdog = [] {},
      .network_losses = shell::network::losses,
      .sleep_unless_lost = [](std::chrono::milliseconds delay, std::uint64_t seen) -> asio::awaitable<void> {
        co_await shell::network::sleep_unless_lost(delay, seen);
      },
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_watchdog N SECONDS\n");
    return 2;
  }
  const int count = std::atoi(argv[1]);
  const int seconds = std::atoi(argv[2]);

  // A few probes first, so that what follows is what each watchdog adds:
  // the root set is parsed once per process, and the first use of libcurl,
  // OpenSSL and the I/O thread is paid once.
  for (int i = 0; i < 4; ++i) {
    if (!asio::co_spawn(shell::runtime::executor(), lumora::probe_live_site(), asio::use_future).get()) {
      std::fprintf(stderr, "bench_watchdog: a first probe got no answer\n");
      std::_Exit(1);
    }
  }
  const auto heap_in_use = [] { return static_cast<long>(bench::heap_in_use_bytes()); };
  bench::reset_peak_rss();
  const long heap0 = heap_in_use(), rss0 = bench::status_kib("VmRSS");
  for (int i = 0; i < count; ++i) shell::runtime::spawn_detached(lumora::connection_watchdog(world()));

  sleep(5);
  const long heap1 = heap_in_use(), rss1 = bench::status_kib("VmRSS"), pss1 = bench::rollup_kib("Pss");
  const long probes1 = probes.load(), answered1 = answered.load();
  const long long cpu1 = bench::process_cpu_ns(), t1 = bench::now_ns();
  sleep(static_cast<unsigned>(seconds));
  const long long cpu2 = bench::process_cpu_ns(), t2 = bench::now_ns();
  const long heap2 = heap_in_use(), rss2 = bench::status_kib("VmRSS"), pss2 = bench::rollup_kib("Pss");
  std::printf(
      "n=%d wall_ns=%lld cpu_ns=%lld probes=%ld answered=%ld navigations=%ld heap0_b=%ld heap1_b=%ld "
      "heap2_b=%ld rss0_kib=%ld rss1_kib=%ld rss2_kib=%ld hwm_kib=%ld pss1_kib=%ld pss2_kib=%ld\n",
      count, t2 - t1, cpu2 - cpu1, probes.load() - probes1, answered.load() - answered1, navigations.load(), heap0, heap1,
      heap2, rss0, rss1, rss2, bench::status_kib("VmHWM"), pss1, pss2);
  std::fflush(stdout);
  // The watchdogs never end by design; leave without waiting for them.
  std::_Exit(0);
}
