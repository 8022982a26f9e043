#include "common/system_errors.h"

#include <glib.h>

#include "common/shell_text.h"

namespace shell::backend::gtk {

// GLib's text, unlike strerror's, is safe from any thread.
std::string failed_because(const std::string& what, int error) {
  // Translators: what the program could not do (%1$s), then the system's reason (%2$s), as
  // "cannot write in /tmp: Permission denied".
  return fill_in(shell_text("%1$s: %2$s"), {what, g_strerror(error)});
}

}  // namespace shell::backend::gtk
