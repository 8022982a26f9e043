#include "heap_trim.h"

#include <glib.h>

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace shell::backend::gtk {
namespace {

#if defined(__GLIBC__)
constexpr guint kCheckPeriodSeconds = 10;
// Two window-sized buffers of a 1280 × 860 window.
constexpr std::size_t kGrowthBeforeTrim = 8 << 20;

std::size_t heap_bytes() { return mallinfo2().arena; }

gboolean check(gpointer data) {
  auto& size_after_trim = *static_cast<std::size_t*>(data);
  if (heap_bytes() >= size_after_trim + kGrowthBeforeTrim) {
    malloc_trim(0);
    size_after_trim = heap_bytes();
  }
  return G_SOURCE_CONTINUE;
}
#endif

}  // namespace

void start_heap_trim() {
#if defined(__GLIBC__)
  static std::size_t size_after_trim = heap_bytes();
  // At low priority, so that a check never delays input or a frame.
  g_timeout_add_seconds_full(G_PRIORITY_LOW, kCheckPeriodSeconds, check, &size_after_trim, nullptr);
#endif
}

}  // namespace shell::backend::gtk
