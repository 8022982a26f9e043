#include "permissions/site_answers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using shell::backend::gtk::format_site_answers;
using shell::backend::gtk::parse_site_answers;
using shell::backend::gtk::site_host_for_people;
using shell::backend::gtk::site_of;
using shell::backend::gtk::SiteAnswer;

TEST(SiteOf, IsSchemeHostAndPortOfWebAddressesOnly) {
  struct Case {
    const char* uri;
    std::optional<std::string> site;
  };
  const Case cases[] = {
      {"https://example.com/auth/login?x=1#top", "https://example.com:443"},
      {"https://example.com:443/", "https://example.com:443"},
      {"https://EXAMPLE.com/", "https://example.com:443"},
      {"HTTPS://example.com/", "https://example.com:443"},
      {"http://127.0.0.1:8080/page", "http://127.0.0.1:8080"},
      {"http://example.com/", "http://example.com:80"},
      {"https://example.com:8443/", "https://example.com:8443"},
      {"https://user:secret@example.com/", "https://example.com:443"},
      {"http://[::1]:9000/", "http://[::1]:9000"},
      {"lumora://app/index.html", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"about:blank", std::nullopt},
      {"data:text/html,hi", std::nullopt},
      {"not an address", std::nullopt},
      {"https:///no-host", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(site_of(c.uri), c.site) << c.uri;
  }
  EXPECT_EQ(site_of(nullptr), std::nullopt);
}

TEST(SiteHostForPeople, ShowsThePortOnlyWhenItIsNotTheDefault) {
  EXPECT_EQ(site_host_for_people("https://example.com:443"), "example.com");
  EXPECT_EQ(site_host_for_people("http://example.com:80"), "example.com");
  EXPECT_EQ(site_host_for_people("http://127.0.0.1:8080"), "127.0.0.1:8080");
  EXPECT_EQ(site_host_for_people("https://example.com:80"), "example.com:80");
}

TEST(SiteAnswers, ReadBackWhatWasWrittenAndSkipWhatIsNotAnAnswer) {
  const std::map<std::string, SiteAnswer> answers = {
      {"https://a.example:443", SiteAnswer::Allow},
      {"http://127.0.0.1:8080", SiteAnswer::Block},
  };
  const std::string text = format_site_answers(answers);
  EXPECT_EQ(text, "http://127.0.0.1:8080=block https://a.example:443=allow");
  EXPECT_EQ(parse_site_answers(text), answers);
  EXPECT_EQ(parse_site_answers(""), (std::map<std::string, SiteAnswer>{}));
  EXPECT_EQ(parse_site_answers("junk =allow https://b:443=maybe  https://c:443=block"),
            (std::map<std::string, SiteAnswer>{{"https://c:443", SiteAnswer::Block}}));
}

}  // namespace
