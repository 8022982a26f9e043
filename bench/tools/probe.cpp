// Drives the real probe in process, on the shell's runtime, as the product
// runs it. The live site's name must lead to the stand-in (the driver runs
// this in a network namespace whose /etc/hosts says so).
//
//   bench_probe serve
//       Reads commands from stdin, one a line, and answers each with
//       "<verdict 0|1> <wall ns> <cpu ns> <user ns> <system ns>":
//         live           probe_live_site(), exactly the product's probe
//         to PORT        the same request, connected to 127.0.0.1:PORT
//                        (a refused or a silent port) through the probe's
//                        internal entry
//   bench_probe instr K
//       For callgrind: K < 0 probes nothing; else one first probe and K more.
//   bench_probe roots
//       What parsing the built-in root set costs: CPU, wall, and the heap it
//       keeps ("cpu_ns=... wall_ns=... heap_b=... certificates=...").
//   bench_probe concurrent N
//       A few first probes (so that the root set is parsed and the I/O
//       thread runs), then N at once; prints one line of key=value figures.
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "exchange.h"
#include "measure.h"
#include "probe.h"
#include "shell/runtime.h"

namespace {

using bench::now_ns;
using bench::process_cpu_ns;

bool run_on_runtime(asio::awaitable<bool> probe) {
  return asio::co_spawn(shell::runtime::executor(), std::move(probe), asio::use_future).get();
}

asio::awaitable<bool> probe_via(int port) {
  lumora::probe::ProbeTarget target{std::string(lumora::sign_in_address()), lumora::probe::builtin_roots(),
                                    {"live.lumora.test:443:127.0.0.1:" + std::to_string(port)},
                                    lumora::probe::process_environment()};
  co_return co_await lumora::probe::probe_target(std::move(target));
}

int serve() {
  std::string command;
  while (std::cin >> command) {
    int port = 0;
    if (command == "to") std::cin >> port;
    const bench::Usage usage0 = bench::usage();
    const long long cpu0 = process_cpu_ns(), t0 = now_ns();
    const bool verdict = run_on_runtime(command == "to" ? probe_via(port) : lumora::probe_live_site());
    const long long t1 = now_ns(), cpu1 = process_cpu_ns();
    const bench::Usage usage1 = bench::usage();
    std::printf("%d %lld %lld %lld %lld\n", verdict ? 1 : 0, t1 - t0, cpu1 - cpu0, usage1.user_ns - usage0.user_ns,
                usage1.system_ns - usage0.system_ns);
    std::fflush(stdout);
  }
  return 0;
}

int instr(int count) {
  if (count < 0) return 0;
  int answered = 0;
  for (int i = 0; i <= count; ++i) answered += run_on_runtime(lumora::probe_live_site()) ? 1 : 0;
  return answered == count + 1 ? 0 : 1;
}

// A few probes first, so that what follows pays neither for the root set
// nor for the first use of libcurl and OpenSSL (their set-up) and the I/O
// thread.
bool warm_up() {
  for (int i = 0; i < 4; ++i) {
    if (!run_on_runtime(lumora::probe_live_site())) return false;
  }
  return true;
}

int roots() {
  const long long heap0 = bench::heap_in_use_bytes();
  const long long cpu0 = process_cpu_ns(), t0 = now_ns();
  const auto set = lumora::probe::builtin_roots();
  const int certificates = set->size();  // reads them, as the first handshake does
  const long long t1 = now_ns(), cpu1 = process_cpu_ns();
  const long long heap1 = bench::heap_in_use_bytes();
  std::printf("cpu_ns=%lld wall_ns=%lld heap_b=%lld certificates=%d\n", cpu1 - cpu0, t1 - t0, heap1 - heap0,
              certificates);
  return 0;
}

// Each probe in flight holds a socket and a name lookup may hold more, so a
// thousand at once need more than the default soft limit of 1024
// descriptors. The product runs a handful at most and keeps the default.
void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

int concurrent(int count) {
  raise_descriptor_limit();
  if (!warm_up()) {
    std::fprintf(stderr, "bench_probe: a first probe got no answer\n");
    return 1;
  }
  std::vector<long long> finished(static_cast<std::size_t>(count), 0);
  std::vector<char> verdicts(static_cast<std::size_t>(count), 0);
  std::atomic<int> left{count};
  std::promise<void> all_done;

  bench::reset_peak_rss();
  const long rss0 = bench::status_kib("VmRSS");
  const long long cpu0 = process_cpu_ns(), t0 = now_ns();
  for (int i = 0; i < count; ++i) {
    asio::co_spawn(shell::runtime::executor(), lumora::probe_live_site(),
                   [&, i](std::exception_ptr, bool verdict) {
                     finished[static_cast<std::size_t>(i)] = now_ns();
                     verdicts[static_cast<std::size_t>(i)] = verdict ? 1 : 0;
                     if (left.fetch_sub(1) == 1) all_done.set_value();
                   });
  }
  all_done.get_future().wait();
  const long long t1 = now_ns(), cpu1 = process_cpu_ns();
  const long hwm = bench::status_kib("VmHWM");

  long long slowest = 0;
  int answered = 0;
  for (int i = 0; i < count; ++i) {
    slowest = std::max(slowest, finished[static_cast<std::size_t>(i)] - t0);
    answered += verdicts[static_cast<std::size_t>(i)];
  }
  std::printf("n=%d answered=%d wall_ns=%lld slowest_ns=%lld cpu_ns=%lld rss0_kib=%ld hwm_kib=%ld\n", count,
              answered, t1 - t0, slowest, cpu1 - cpu0, rss0, hwm);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  int status = 2;
  if (mode == "serve" && argc == 2) {
    status = serve();
  } else if (mode == "instr" && argc == 3) {
    status = instr(std::atoi(argv[2]));
  } else if (mode == "roots" && argc == 2) {
    status = roots();
  } else if (mode == "concurrent" && argc == 3) {
    status = concurrent(std::atoi(argv[2]));
  } else {
    std::fprintf(stderr, "usage: bench_probe serve | instr K | roots | concurrent N\n");
  }
  // The probe's I/O thread and the runtime are never joined, by design; end
  // without running destructors that would wait for them.
  std::fflush(stdout);
  std::_Exit(status);
}
