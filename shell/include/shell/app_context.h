// The context that the build-time generator compiles into each application
// (see shell_add_context in shell/ShellContext.cmake). Building it parses the
// compiled-in version and window patterns; an error means the build is
// broken, and callers treat it as fatal.
#pragma once

#include "shell/context.h"
#include "shell/result.h"

namespace shell {

Result<Context> app_context();

// "MAJOR.MINOR.PATCH", each a decimal number.
Result<Version> parse_version(std::string_view text);

// A window label, or "*" for every window.
bool is_window_pattern(std::string_view pattern);

}  // namespace shell
