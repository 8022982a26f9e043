// For failures that mean the program itself is broken.
#pragma once

#include <string_view>

namespace shell {

// Writes `message` and a line end to standard error and ends the process at
// once with exit status 1: no destructors run and no running task completes.
[[noreturn]] void fatal(std::string_view message);

}  // namespace shell
