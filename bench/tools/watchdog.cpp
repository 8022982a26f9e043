// Runs N connection watchdogs of the product, in real time, against the
// stand-in live site, and reports what they cost this process.
//
//   bench_watchdog N SECONDS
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

  // One probe first, so that what follows is what each watchdog adds: the
  // root set is parsed once per process, and the threads already run.
  if (!asio::co_spawn(shell::runtime::executor(), lumora::probe_live_site(), asio::use_future).get()) {
    std::fprintf(stderr, "bench_watchdog: the first probe got no answer\n");
    std::_Exit(1);
  }
  bench::reset_peak_rss();
  const long rss0 = bench::status_kib("VmRSS"), pss0 = bench::rollup_kib("Pss");
  const long long cpu0 = bench::process_cpu_ns(), t0 = bench::now_ns();
  for (int i = 0; i < count; ++i) shell::runtime::spawn_detached(lumora::connection_watchdog(world()));

  sleep(static_cast<unsigned>(seconds));
  const long long cpu1 = bench::process_cpu_ns(), t1 = bench::now_ns();
  std::printf(
      "n=%d wall_ns=%lld cpu_ns=%lld probes=%ld answered=%ld navigations=%ld rss0_kib=%ld rss_kib=%ld "
      "hwm_kib=%ld pss0_kib=%ld pss_kib=%ld\n",
      count, t1 - t0, cpu1 - cpu0, probes.load(), answered.load(), navigations.load(), rss0,
      bench::status_kib("VmRSS"), bench::status_kib("VmHWM"), pss0, bench::rollup_kib("Pss"));
  std::fflush(stdout);
  // The watchdogs never end by design; leave without waiting for them.
  std::_Exit(0);
}
