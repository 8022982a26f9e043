// The one way the backend words a failed call of the system: what it could
// not do, then the system's reason for the error number.
#pragma once

#include <string>

namespace shell::backend::gtk {

// "<what>: <the system's text for `error`>", e.g. "cannot write in /tmp:
// Permission denied". Any thread.
std::string failed_because(const std::string& what, int error);

}  // namespace shell::backend::gtk
