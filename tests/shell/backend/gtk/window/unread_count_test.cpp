#include "window/unread_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using shell::backend::gtk::unread_count_in;

TEST(UnreadCount, IsTheNumberATitleBeginsWithInParenthesesOrBrackets) {
  struct Case {
    const char* title;
    std::optional<std::int64_t> count;
  };
  const Case cases[] = {
      {"(3) Inbox", 3},
      {"[12] Chat", 12},
      {"(0) Inbox", 0},
      {"(1)", 1},
      {"(7)Inbox", 7},
      {"(99+) Inbox", 99},
      {"(123456789) Inbox", 123456789},
      {"Inbox", std::nullopt},
      {"", std::nullopt},
      {"Inbox (3)", std::nullopt},
      {" (3) Inbox", std::nullopt},
      {"() Inbox", std::nullopt},
      {"(three) Inbox", std::nullopt},
      {"(3 Inbox", std::nullopt},
      {"(3] Inbox", std::nullopt},
      {"[3) Inbox", std::nullopt},
      {"( 3) Inbox", std::nullopt},
      {"(-3) Inbox", std::nullopt},
      {"(3.5) Inbox", std::nullopt},
      {"(+3) Inbox", std::nullopt},
      {"(1234567890) Inbox", std::nullopt},  // more digits than any count
      {"{3} Inbox", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(unread_count_in(c.title), c.count) << c.title;
}

}  // namespace
