// Named moments of the program's road to the site (a page served, a call
// taken, a verdict, a load begun), for the benchmarks to put on one clock.
//
// Only a benchmark build fills the hook (bench/, with the shell's CMake
// option SHELL_OBSERVE_FIRST_PAINT); every other build leaves it empty, so
// that mark() does nothing and the product writes nothing anywhere. Any
// thread; the hook must not block.
#pragma once

#include <string_view>

namespace shell {

using MarkHook = void (*)(std::string_view event, std::string_view detail);

// Filled once, by the benchmark build's observer, before any window exists.
void set_mark_hook(MarkHook hook);

void mark(std::string_view event, std::string_view detail = {});

}  // namespace shell
