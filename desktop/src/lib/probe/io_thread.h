// The probe's network work runs on one thread of its own, in a GLib main
// context: GIO's sockets, name lookups and TLS handshakes report there, so a
// probe never blocks a runtime worker, and all of a connection's steps run
// on one thread without locks of ours. A probe mostly waits, so one thread
// carries any number of them; GIO runs lookups and handshakes on its own
// worker threads.
#pragma once

#include <memory>
#include <utility>

#include <glib.h>

namespace lumora::probe {

namespace detail {
void post_to_io_thread(void (*run)(void* task), void* task);
}

// Runs `task` on the I/O thread, soon, in the order of posting. Thread-safe;
// the first call starts the thread. The thread's main context is the
// thread-default one while `task` runs, so GIO's asynchronous calls made
// there report back on the I/O thread.
template <typename Task>
void post_to_io_thread(Task task) {
  auto owned = std::make_unique<Task>(std::move(task));
  detail::post_to_io_thread(
      [](void* raw) {
        std::unique_ptr<Task> task(static_cast<Task*>(raw));
        (*task)();
      },
      owned.release());
}

// The I/O thread's main context, for sources (timers) attached by tasks.
GMainContext* io_context();

}  // namespace lumora::probe
