// Which response heads end the exchange, which are followed and where to.
#include "redirect.h"

#include <gtest/gtest.h>

namespace {

using lumora::probe::is_utf8;
using lumora::probe::next_step;
using Kind = lumora::probe::NextStep::Kind;

struct Case {
  const char* name;
  long status;
  std::optional<std::string> location;
  Kind kind;
  const char* target = "";  // with follow
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"found", 302, "/a", Kind::follow, "https://site.test/a"},
    {"moved_permanently", 301, "/a", Kind::follow, "https://site.test/a"},
    {"see_other", 303, "/a", Kind::follow, "https://site.test/a"},
    {"temporary_redirect", 307, "/a", Kind::follow, "https://site.test/a"},
    {"permanent_redirect", 308, "/a", Kind::follow, "https://site.test/a"},
    {"multiple_choices_is_final", 300, "/a", Kind::final_response},
    {"not_modified_is_final", 304, "/a", Kind::final_response},
    {"use_proxy_is_final", 305, "/a", Kind::final_response},
    {"created_with_location_is_final", 201, "/a", Kind::final_response},
    {"not_found_is_final", 404, "/a", Kind::final_response},
    {"no_location_is_final", 302, std::nullopt, Kind::final_response},
    {"empty_location_is_this_page", 302, "", Kind::follow, "https://site.test/dir/page?x=1"},
    {"blank_location_is_this_page", 302, "  ", Kind::follow, "https://site.test/dir/page?x=1"},
    {"fragment_only_is_this_page", 302, "#top", Kind::follow, "https://site.test/dir/page?x=1#top"},
    {"query_only", 302, "?q", Kind::follow, "https://site.test/dir/page?q"},
    {"relative_path", 302, "next", Kind::follow, "https://site.test/dir/next"},
    {"dot_segments", 302, "../up", Kind::follow, "https://site.test/up"},
    {"scheme_relative", 302, "//other.test/p", Kind::follow, "https://other.test/p"},
    {"to_http", 302, "http://site.test/p", Kind::follow, "http://site.test/p"},
    {"scheme_in_upper_case", 302, "HTTPS://other.test/p", Kind::follow, "https://other.test/p"},
    {"user_info_dropped", 302, "https://user:secret@other.test/p", Kind::follow,
     "https://other.test/p"},
    {"spaces_around_trimmed", 302, "  /spaced \t", Kind::follow, "https://site.test/spaced"},
    {"tab_inside_removed", 302, "/a\tb", Kind::follow, "https://site.test/ab"},
    {"space_inside_encoded", 302, "/a b", Kind::follow, "https://site.test/a%20b"},
    {"utf8_path_encoded", 302, "/caf\xc3\xa9", Kind::follow, "https://site.test/caf%c3%a9"},
    {"not_utf8_is_final", 302, "/\xff\xfe", Kind::final_response},
    {"bad_port_is_final", 302, "https://site.test:99999/", Kind::final_response},
    {"no_host_is_final", 302, "https://", Kind::final_response},
    {"ftp_fails", 302, "ftp://site.test/file", Kind::fail},
    {"mailto_fails", 302, "mailto:help@site.test", Kind::fail},
    {"javascript_fails", 302, "javascript:alert(1)", Kind::fail},
    {"data_fails", 307, "data:text/plain,hi", Kind::fail},
    {"unknown_scheme_fails", 308, "lumora-app://open", Kind::fail},
};

class Redirect : public testing::TestWithParam<Case> {};

TEST_P(Redirect, NextStep) {
  const Case& c = GetParam();
  const auto current = shell::Url::parse("https://site.test/dir/page?x=1#frag");
  ASSERT_TRUE(current);
  const auto step = next_step(*current, c.status, c.location);
  EXPECT_EQ(step.kind, c.kind);
  if (c.kind == Kind::follow) {
    ASSERT_TRUE(step.target);
    EXPECT_EQ(step.target->str(), c.target);
    EXPECT_FALSE(step.target->has_user_info());
  } else {
    EXPECT_FALSE(step.target);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Redirect, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, Table) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"/plain", true},
      {"caf\xc3\xa9", true},
      {"\xe2\x82\xac", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xf4\x8f\xbf\xbf", true},
      {"\xff", false},
      {"\xc0\xaf", false},          // overlong "/"
      {"\xe0\x80\xaf", false},      // overlong "/"
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xe2\x82", false},          // cut short
      {"\x80", false},              // a lone continuation byte
  };
  for (const auto& [bytes, valid] : cases) {
    EXPECT_EQ(is_utf8(bytes), valid) << testing::PrintToString(std::string(bytes));
  }
}

}  // namespace
