/*
 * Appends one line per event to the file named by SHELL_ROAD_FILE, stamped in nanoseconds, opening
 * and closing the file for each line.
 */
#include "bench/road_log.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace shell::backend::gtk {

void log_road_event(std::string_view event, std::string_view detail) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The path is read once, on the first call; a change of the variable after that is not seen.
  static const char* const path = std::getenv("SHELL_ROAD_FILE");
  if (path == nullptr) return;
  static std::mutex lock;  // one line at a time, from any thread
  std::lock_guard held(lock);
  if (FILE* out = std::fopen(path, "a")) {
    std::fprintf(out, "%lld %.*s %.*s\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec,
                 static_cast<int>(event.size()), event.data(), static_cast<int>(detail.size()), detail.data());
    std::fclose(out);
  }
}

}  // namespace shell::backend::gtk
