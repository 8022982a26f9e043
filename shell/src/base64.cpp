/*
 * Wraps GLib's Base64 encoder, copying its result into a std::string and freeing GLib's buffer.
 */
#include "base64.h"

#include <glib.h>

#include <memory>

namespace shell::detail {

std::string base64(const std::uint8_t* data, std::size_t size) {
  const std::unique_ptr<gchar, decltype(&g_free)> encoded(g_base64_encode(data, size), g_free);
  return encoded.get();
}

}  // namespace shell::detail
