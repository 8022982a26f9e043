#include "heap_trim.h"

#include <glib.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace shell::backend::gtk {
namespace {

// Short enough that growth between trims stays a few buffers. Each trim
// also hands back free buffers that the renderer then faults in again, tens
// of milliseconds of CPU on a virtual machine: trimming only once the heap
// had grown was measured to cost less CPU but to keep about 12 MiB more.
constexpr guint kTrimPeriodSeconds = 30;

#if defined(__GLIBC__)
gboolean trim(gpointer) {
  malloc_trim(0);
  return G_SOURCE_CONTINUE;
}
#endif

}  // namespace

void start_heap_trim() {
#if defined(__GLIBC__)
  // At low priority, so that a trim never delays input or a frame.
  g_timeout_add_seconds_full(G_PRIORITY_LOW, kTrimPeriodSeconds, trim, nullptr, nullptr);
#endif
}

}  // namespace shell::backend::gtk
