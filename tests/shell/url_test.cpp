#include "shell/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

TEST(Url, ParsesAbsoluteAddressesOfAnyScheme) {
  const auto local = shell::Url::parse("lumora://app/index.html");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->scheme(), "lumora");
  EXPECT_EQ(local->host(), "app");
  EXPECT_EQ(local->path(), "/index.html");

  const auto site = shell::Url::parse("HTTPS://Example.COM:8443/a?b#c");
  ASSERT_TRUE(site);
  EXPECT_EQ(site->scheme(), "https");
  EXPECT_TRUE(shell::equals_ignore_case(site->host(), "example.com"));
  EXPECT_EQ(site->port(), 8443);

  using namespace std::string_view_literals;
  for (const std::string_view bad :
       {""sv, "index.html"sv, "/auth/login"sv, "https://"sv, "http://exa mple.com/"sv, "https://site.test:99999/"sv,
        "mailto:help@site.test"sv, "https://site.test/\0"sv}) {
    EXPECT_FALSE(shell::Url::parse(bad)) << testing::PrintToString(std::string(bad));
  }
}

TEST(Url, NormalisesTheSchemeAndTheHostOnly) {
  struct Case {
    const char* text;
    const char* str;
    const char* host;
  };
  const Case cases[] = {
      {"HTTPS://Ex%61mple.COM/%7e%2f?a=%2F#%41", "https://Example.COM/%7e%2f?a=%2F#%41", "Example.COM"},
      {"https://site.test/caf\xc3\xa9 1?q r", "https://site.test/caf%c3%a9%201?q%20r", "site.test"},
      {"lumora://app", "lumora://app/", "app"},
      {"https://[::1]:8080?", "https://[::1]:8080/?", "[::1]"},
  };
  for (const auto& c : cases) {
    const auto url = shell::Url::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->str(), c.str) << c.text;
    EXPECT_EQ(url->host(), c.host) << c.text;
  }
}

TEST(Url, KeepsTheQueryApartFromPathAndFragment) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://site.test/p?a=1&b=%2F#frag", "a=1&b=%2F"},
      {"https://site.test/p?#frag", ""},
      {"https://site.test/p#a?b", std::nullopt},
      {"lumora://app?x", "x"},
  };
  for (const auto& [text, query] : cases) {
    const auto url = shell::Url::parse(text);
    ASSERT_TRUE(url) << text;
    EXPECT_EQ(url->query(), query) << text;
    EXPECT_EQ(url->path().find_first_of("?#"), std::string::npos) << text;
  }
}

TEST(Url, ResolvesReferencesLikeABrowser) {
  const auto base = shell::Url::parse("https://site.test/auth/login?x=1").value();
  const std::pair<const char*, const char*> cases[] = {
      {"/next", "https://site.test/next"},
      {"other", "https://site.test/auth/other"},
      {"//elsewhere.test/p", "https://elsewhere.test/p"},
      {"http://plain.test/", "http://plain.test/"},
      {"../up", "https://site.test/up"},
      {"", "https://site.test/auth/login?x=1"},
      {"#top", "https://site.test/auth/login?x=1#top"},
      {"?q", "https://site.test/auth/login?q"},
  };
  for (const auto& [reference, expected] : cases) {
    const auto resolved = base.resolve(reference);
    ASSERT_TRUE(resolved) << reference;
    EXPECT_EQ(resolved->str(), expected) << reference;
  }
  for (const char* bad : {"https://site.test:99999/", "mailto:help@site.test", "//exa mple.com/"}) {
    EXPECT_FALSE(base.resolve(bad)) << bad;
  }
}

TEST(Url, DropsUserInfo) {
  const auto url = shell::Url::parse("https://user:secret@site.test/p").value();
  EXPECT_TRUE(url.has_user_info());
  EXPECT_EQ(url.without_user_info().str(), "https://site.test/p");
  EXPECT_FALSE(url.without_user_info().has_user_info());
  EXPECT_EQ(shell::Url::parse("https://u@[::1]:8/p?q#f")->without_user_info().str(), "https://[::1]:8/p?q#f");
}

}  // namespace
