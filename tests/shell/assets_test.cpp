// Serving built-in assets with their policy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "shell/app_context.h"
#include "shell/assets.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The context and the server are built on the first call and then reused by every test in this
// file, so each test reads from one shared AssetServer.
const shell::AssetServer& server() {
  static const auto context = shell::app_context().value();
  static const shell::AssetServer instance(context.assets, context.csp, context.script_hashes);
  return instance;
}

// Copies the body bytes into a string so the substring matchers can search it.
std::string text(const shell::AssetResponse& r) { return {r.body.begin(), r.body.end()}; }

// Returns the capture of the first 'nonce-…' source in the policy, or an empty string when there
// is none; for "style-src 'self' 'nonce-abc='" it gives "abc=".
std::string nonce_in_policy(const std::string& policy) {
  std::smatch match;
  return std::regex_search(policy, match, std::regex("'nonce-([A-Za-z0-9+/=]+)'")) ? match[1].str() : "";
}

TEST(AssetServer, ServesAPageWithAFreshNonceOnItsStylesAndInItsPolicy) {
  std::set<std::string> nonces;
  for (int i = 0; i < 5; ++i) {
    const auto page = server().serve("/index.html");
    ASSERT_EQ(page.status, 200);
    const auto nonce = nonce_in_policy(page.csp);
    // Base64 of 16 bytes is 24 characters: ceil(16 / 3) = 6 groups of 4, the last one padded with
    // "==".
    ASSERT_EQ(nonce.size(), 24u) << page.csp;  // 16 random bytes
    EXPECT_THAT(text(page), HasSubstr("<style nonce=\"" + nonce + "\">"));
    EXPECT_THAT(text(page), Not(HasSubstr(std::string(shell::kStyleNoncePlaceholder))));
    nonces.insert(nonce);
  }
  // The set holds each distinct nonce once, so five entries after five requests means no request
  // got an earlier one.
  EXPECT_EQ(nonces.size(), 5u) << "a nonce was served twice";
}

TEST(AssetServer, ServesAGivenNonceAlikeInThePageAndThePolicy) {
  // A nonce passed in is used as given in both the policy and the style tag, and a script served
  // with or without one is byte for byte the same.
  const auto page = server().serve("/", "Zml4ZWQ=");
  EXPECT_EQ(nonce_in_policy(page.csp), "Zml4ZWQ=");
  EXPECT_THAT(text(page), HasSubstr("<style nonce=\"Zml4ZWQ=\">"));
  EXPECT_EQ(text(server().serve("/app.js", "Zml4ZWQ=")), text(server().serve("/app.js")));
}

TEST(AssetServer, AddsScriptHashesAndTheNonceToThePolicy) {
  const auto page = server().serve("/");
  const auto nonce = nonce_in_policy(page.csp);
  EXPECT_EQ(page.csp,
            "default-src 'self'; img-src 'self' data:; "
            "script-src 'self' 'sha256-M4VFWn2B944Yl46Hf4QBLtvyRxthNiDI3/AfFU5ex9Q=' "
            "'sha256-2gZLeoxUVSajIWBplktjJ4sTg7NOgYkVyS8E2A1KJls='; "
            "style-src 'self' 'nonce-" + nonce + "'");
}

TEST(AssetServer, ExtendsDirectivesThatAreWritten) {
  // A server with no assets, used only for its policy: the nonce goes at the end of the written
  // style-src and the hash at the end of script-src, and the missing space after the last ";"
  // comes back as "; ".
  const shell::AssetServer custom({}, "default-src 'none'; style-src 'self' 'unsafe-inline';script-src 'self'",
                                  {"'sha256-x'"});
  EXPECT_EQ(custom.policy_with("abc"),
            "default-src 'none'; style-src 'self' 'unsafe-inline' 'nonce-abc'; script-src 'self' 'sha256-x'");
}

TEST(AssetServer, ServesOtherFilesAsTheyAreWithoutAPolicy) {
  const auto script = server().serve("/app.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(text(script), "console.log(\"fixture\");\n");
  // An empty csp means the response carries no policy.
  EXPECT_EQ(script.csp, "");
  EXPECT_EQ(text(server().serve("/nested/deep.txt")), "a file two folders down\n");
}

TEST(AssetServer, AnswersNotFoundForAnythingOutsideTheTable) {
  // Other case, a trailing slash, no leading slash, a folder, "..", a doubled slash and percent
  // escapes all miss the table, and a miss carries no policy either.
  for (const char* path : {"/missing.html", "/APP.JS", "/app.js/", "app.js", "/nested", "/nested/",
                           "/../frontend/app.js", "/nested/../app.js", "/etc/passwd", "//app.js",
                           "/index.html%00", "/%2e%2e/config.json"}) {
    const auto response = server().serve(path);
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_EQ(response.csp, "") << path;
  }
}

}  // namespace
