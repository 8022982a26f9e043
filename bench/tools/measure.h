// What the bench programs read about themselves: CPU time of every thread
// (past and present), and memory from /proc/self.
#pragma once

#include <string>

namespace bench {

long long now_ns();       // CLOCK_MONOTONIC
long long process_cpu_ns();  // all threads of the process, including ended ones

// User and system CPU time of the whole process (getrusage, microseconds
// fine), to tell the library's work from the kernel's.
struct Usage {
  long long user_ns, system_ns;
};
Usage usage();

// Fields of /proc/self/status and /proc/self/smaps_rollup, in KiB.
long status_kib(const std::string& field);  // "VmRSS", "VmHWM"
long rollup_kib(const std::string& field);  // "Pss", "Private_Dirty"

// Bytes the program has allocated and not freed, as glibc's allocator (the
// product's) counts them.
long long heap_in_use_bytes();

// Starts a new peak: VmHWM drops to the current VmRSS.
void reset_peak_rss();

}  // namespace bench
