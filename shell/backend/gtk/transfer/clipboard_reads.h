// Reading what another program offers on a clipboard, asynchronously, as
// GDK does it: the other program answers when it gets to it.
#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <optional>
#include <string>

namespace shell::backend::gtk {

// The bytes offered as `mime_type`, or nothing when the owner gave none or
// more than `limit`. `done` runs on the UI thread, once.
void read_clipboard_bytes(GdkClipboard* clipboard, const std::string& mime_type, std::size_t limit,
                          std::function<void(std::optional<std::string>)> done);

// The text, converted to UTF-8 by GDK from whichever text type is offered.
void read_clipboard_text(GdkClipboard* clipboard, std::function<void(std::optional<std::string>)> done);

}  // namespace shell::backend::gtk
