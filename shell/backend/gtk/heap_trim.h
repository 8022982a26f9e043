// Hands the allocator's free pages back to the system when the heap grows.
//
// The web view's renderer takes and frees window-sized buffers (megabytes
// each) as frames come. glibc keeps what is freed for reuse, and a small
// allocation made between frames can split the hole a buffer left, so that
// the next buffer extends the heap instead: a window that sits on an
// animated page grows by a buffer every so often. Trimming returns the free
// pages, but the renderer faults in again those it reuses, which costs tens
// of milliseconds of CPU each time; so the heap is trimmed only once it has
// grown by a few buffers since the last trim, never on a schedule alone.
#pragma once

namespace shell::backend::gtk {

// Starts watching the heap on the default main context. Does nothing where
// the C library is not glibc.
void start_heap_trim();

}  // namespace shell::backend::gtk
