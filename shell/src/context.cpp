/*
 * Validates two configuration values: a version made of exactly three dot-separated decimal
 * numbers, and the characters allowed in a window pattern.
 */
#include <charconv>

#include "shell/app_context.h"

namespace shell {

Result<Version> parse_version(std::string_view text) {
  unsigned parts[3] = {};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return Error{"the version is not MAJOR.MINOR.PATCH: " + std::string(text)};
      ++at;
    }
    // from_chars into unsigned rejects signs and overflow. "1.2" fails at the missing dot, and
    // "1.2.3-beta" fails on its trailing text.
    auto [next, error] = std::from_chars(at, end, parts[i]);
    if (error != std::errc{} || next == at) return Error{"the version is not MAJOR.MINOR.PATCH: " + std::string(text)};
    at = next;
  }
  if (at != end) return Error{"the version is not MAJOR.MINOR.PATCH: " + std::string(text)};
  return Version{parts[0], parts[1], parts[2]};
}

bool is_window_pattern(std::string_view pattern) {
  // "*" is accepted only on its own; "main*" is rejected.
  if (pattern == "*") return true;
  if (pattern.empty()) return false;
  for (char c : pattern) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_' || c == '.' || c == ':' || c == '/';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace shell
