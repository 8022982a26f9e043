#include <gtest/gtest.h>

#include "shell/url.h"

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

  for (const char* bad : {"", "index.html", "/auth/login", "https://", "http://exa mple.com/"}) {
    EXPECT_FALSE(shell::Url::parse(bad)) << bad;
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
  };
  for (const auto& [reference, expected] : cases) {
    const auto resolved = base.resolve(reference);
    ASSERT_TRUE(resolved) << reference;
    EXPECT_EQ(resolved->str(), expected) << reference;
  }
}

TEST(Url, DropsUserInfo) {
  const auto url = shell::Url::parse("https://user:secret@site.test/p").value();
  EXPECT_TRUE(url.has_user_info());
  EXPECT_EQ(url.without_user_info().str(), "https://site.test/p");
  EXPECT_FALSE(url.without_user_info().has_user_info());
}

}  // namespace
