/*
 * Keeps one process-wide hook that mark forwards each event to; while no hook is set, mark does
 * nothing.
 */
#include "shell/marks.h"

#include <atomic>

namespace shell {
namespace {

std::atomic<MarkHook> hook{nullptr};

}  // namespace

void set_mark_hook(MarkHook filled) { hook.store(filled, std::memory_order_release); }

void mark(std::string_view event, std::string_view detail) {
  if (const MarkHook filled = hook.load(std::memory_order_acquire)) filled(event, detail);
}

}  // namespace shell
