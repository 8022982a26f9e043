// Hands the allocator's free pages back to the system from time to time.
//
// The web view's renderer takes and frees window-sized buffers (megabytes
// each) as frames come; glibc keeps what is freed for reuse, and free
// memory pinned below small live allocations never goes back, so a window
// that sits for hours on an animated page grows by a buffer every so often.
// A trim every half minute returns it.
#pragma once

namespace shell::backend::gtk {

// Starts the periodic trim on the default main context. Does nothing where
// the C library has no malloc_trim.
void start_heap_trim();

}  // namespace shell::backend::gtk
