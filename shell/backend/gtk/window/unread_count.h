// The unread count that web mail and chat sites put at the start of their
// page's title.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace shell::backend::gtk {

// The count that `title` begins with, in parentheses or brackets: "(3) Inbox"
// is 3, "[99+] Chat" is 99; nothing when it begins with anything else.
std::optional<std::int64_t> unread_count_in(std::string_view title);

}  // namespace shell::backend::gtk
