#include "io_thread.h"

#include <thread>

namespace lumora::probe {
namespace {

struct Posted {
  void (*run)(void*);
  void* task;
};

gboolean run_posted(gpointer data) {
  const auto* posted = static_cast<Posted*>(data);
  posted->run(posted->task);
  return G_SOURCE_REMOVE;
}

GMainContext* start_io_thread() {
  GMainContext* context = g_main_context_new();
  // Detached and never stopped: the process ends without waiting for probes
  // in flight, like the runtime's own workers.
  std::thread([context] {
    g_main_context_push_thread_default(context);
    for (;;) g_main_context_iteration(context, TRUE);
  }).detach();
  return context;
}

}  // namespace

GMainContext* io_context() {
  static GMainContext* const context = start_io_thread();
  return context;
}

namespace detail {

void post_to_io_thread(void (*run)(void*), void* task) {
  // An idle source rather than g_main_context_invoke, which would run the
  // task on the calling thread whenever it can take the context.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new Posted{run, task},
                        [](gpointer data) { delete static_cast<Posted*>(data); });
  g_source_attach(source, io_context());
  g_source_unref(source);
}

}  // namespace detail
}  // namespace lumora::probe
