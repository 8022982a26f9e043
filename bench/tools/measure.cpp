/*
 * Reads the process's own clocks, CPU usage, allocator totals and /proc/self fields, scaling each
 * to nanoseconds, bytes or KiB; the functions share no state and can be called in any order.
 */
#include "measure.h"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <fstream>
#include <sstream>

namespace bench {
namespace {

// Matches only a line that begins with the field name followed by a colon, so "VmRSS" never
// matches "VmRSSx:", and returns -1 when the file or field is absent.
long field_kib(const char* file, const std::string& field) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) {
      std::istringstream value(line.substr(field.size() + 1));
      long kib = -1;
      value >> kib;
      return kib;
    }
  }
  return -1;
}

long long clock_ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

}  // namespace

long long now_ns() { return clock_ns(CLOCK_MONOTONIC); }
long long process_cpu_ns() { return clock_ns(CLOCK_PROCESS_CPUTIME_ID); }
Usage usage() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // timeval counts microseconds, so 1 s and 250 µs become 1'000'250'000 ns.
  const auto ns = [](const timeval& tv) { return tv.tv_sec * 1'000'000'000LL + tv.tv_usec * 1000LL; };
  return {ns(ru.ru_utime), ns(ru.ru_stime)};
}

long long heap_in_use_bytes() {
  // Chunks in use in every arena, and the large blocks mapped on their own.
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
}

long status_kib(const std::string& field) { return field_kib("/proc/self/status", field); }
long rollup_kib(const std::string& field) { return field_kib("/proc/self/smaps_rollup", field); }

void reset_peak_rss() {
  // "5" resets the peak resident set size (Linux 4.0 and later).
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace bench
