#include "common/system_errors.h"

#include <glib.h>

namespace shell::backend::gtk {

// GLib's text, unlike strerror's, is safe from any thread.
std::string failed_because(const std::string& what, int error) { return what + ": " + g_strerror(error); }

}  // namespace shell::backend::gtk
