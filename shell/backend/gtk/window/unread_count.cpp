#include "window/unread_count.h"

#include <charconv>

namespace shell::backend::gtk {
namespace {

// Nine digits fit any count a page shows, and an int64 with room to spare.
constexpr std::size_t kMostDigits = 9;

}  // namespace

std::optional<std::int64_t> unread_count_in(std::string_view title) {
  if (title.empty() || (title.front() != '(' && title.front() != '[')) return std::nullopt;
  const char close = title.front() == '(' ? ')' : ']';
  title.remove_prefix(1);
  std::size_t digits = 0;
  while (digits < title.size() && title[digits] >= '0' && title[digits] <= '9') ++digits;
  if (digits == 0 || digits > kMostDigits) return std::nullopt;
  std::size_t end = digits;
  if (end < title.size() && title[end] == '+') ++end;  // "99+": at least that many
  if (end >= title.size() || title[end] != close) return std::nullopt;
  std::int64_t count = 0;
  std::from_chars(title.data(), title.data() + digits, count);
  return count;
}

}  // namespace shell::backend::gtk
