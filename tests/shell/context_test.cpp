// The generator's output, read back through the compiled-in context of the
// fixture in fixture/.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/app_context.h"
#include "shell/assets.h"

namespace {

using ::testing::ElementsAre;

std::string source_file(const std::string& relative) {
  std::ifstream in(std::string(FIXTURE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

const shell::Context& context() {
  static const shell::Context built = [] {
    auto result = shell::app_context();
    EXPECT_TRUE(result.ok());
    return std::move(result).value();
  }();
  return built;
}

TEST(Context, CarriesTheIdentityWindowsAndGrant) {
  const auto& c = context();
  EXPECT_EQ(c.package.product_name, "Fixture");
  EXPECT_EQ(c.package.identifier, "org.example.fixture");
  EXPECT_EQ(c.package.version.major, 1u);
  EXPECT_EQ(c.package.version.minor, 2u);
  EXPECT_EQ(c.package.version.patch, 3u);
  EXPECT_THAT(c.package.authors, ElementsAre("A. Tester"));
  ASSERT_EQ(c.windows.size(), 1u);
  EXPECT_EQ(c.windows[0].label, "main");
  EXPECT_EQ(c.windows[0].width, 640);
  EXPECT_EQ(c.windows[0].min_width, 320);
  EXPECT_FALSE(c.windows[0].min_height.has_value());
  EXPECT_TRUE(c.global_bridge);
  ASSERT_EQ(c.grants.size(), 1u);
  EXPECT_THAT(c.grants[0].window_patterns, ElementsAre("main"));
  EXPECT_TRUE(c.grants[0].local_only);
}

TEST(Context, KeysEveryFrontendFileByItsPathInKeyOrder) {
  std::vector<std::string> keys;
  for (const auto& asset : context().assets) keys.emplace_back(asset.key);
  EXPECT_THAT(keys, ElementsAre("/app.js", "/index.html", "/nested/deep.txt"));
}

TEST(Context, StoresFilesBrotliCompressedAndGivesThemBackIntact) {
  for (const auto& asset : context().assets) {
    if (asset.key == "/index.html") continue;  // rewritten, see below
    EXPECT_EQ(text(shell::decompress(asset)), source_file("frontend" + std::string(asset.key))) << asset.key;
    // Brotli's stream header: not a raw copy.
    EXPECT_NE(std::string(asset.brotli.begin(), asset.brotli.end()), source_file("frontend" + std::string(asset.key)));
  }
}

TEST(Context, GivesEveryStyleElementTheNoncePlaceholder) {
  const auto& page = *std::find_if(context().assets.begin(), context().assets.end(),
                                   [](const shell::Asset& a) { return a.key == "/index.html"; });
  const std::string html = text(shell::decompress(page));
  EXPECT_NE(html.find("<style nonce=\"__SHELL_STYLE_NONCE__\">body"), std::string::npos) << html;
  EXPECT_NE(html.find("<STYLE nonce=\"__SHELL_STYLE_NONCE__\" media=\"print\">"), std::string::npos) << html;
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
}

TEST(Context, HashesScriptFilesAndInlineScriptsForThePolicy) {
  // openssl dgst -sha256 -binary | base64 of the two scripts.
  EXPECT_THAT(context().script_hashes,
              ElementsAre("'sha256-M4VFWn2B944Yl46Hf4QBLtvyRxthNiDI3/AfFU5ex9Q='",
                          "'sha256-2gZLeoxUVSajIWBplktjJ4sTg7NOgYkVyS8E2A1KJls='"));
  for (const auto& hash : context().script_hashes) EXPECT_EQ(hash.size(), 53u);
}

TEST(Version, ParsesOnlyThreeDecimalNumbers) {
  EXPECT_TRUE(shell::parse_version("0.1.0").ok());
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "1.2.x", "a.b.c", "1..3", "1.2.3 ", "-1.2.3"}) {
    EXPECT_FALSE(shell::parse_version(bad).ok()) << bad;
  }
}

}  // namespace
