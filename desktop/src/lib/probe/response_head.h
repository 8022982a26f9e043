// Reading an HTTP/1.x response head off the wire: where it ends, and what
// the probe needs of it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::probe {

// Heads larger than this are refused rather than buffered without end.
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;

struct ResponseHead {
  int status = 0;
  std::optional<std::string> location;  // the first Location header, raw bytes
};

// The length of the first head in `bytes`, up to and including the blank
// line that ends it; nothing when the blank line has not arrived yet.
std::optional<std::size_t> head_length(std::string_view bytes);

// The status and Location of a whole head (as head_length measured it);
// nothing when it is not a valid HTTP/1.x response head.
std::optional<ResponseHead> parse_head(std::string_view head);

}  // namespace lumora::probe
