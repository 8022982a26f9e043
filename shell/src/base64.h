// Standard Base64 with padding (RFC 4648, section 4), GLib's, as a string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace shell::detail {

std::string base64(const std::uint8_t* data, std::size_t size);

}  // namespace shell::detail
