// What the product binds: the built-in roots and the live site's address.
#include <gtest/gtest.h>

#include "builtin_roots.h"
#include "hermetic.h"
#include "probe.h"
#include "roots.h"
#include "transfer.h"
#include "world.h"

namespace {

using probe_test::World;

TEST(BuiltinRoots, HoldTheWholeMozillaSet) {
  const auto roots = lumora::probe::builtin_roots();
  ASSERT_NE(roots, nullptr);
  EXPECT_EQ(roots.get(), lumora::probe::builtin_roots().get()) << "parsed once, shared";
  EXPECT_EQ(static_cast<int>(lumora::probe::kBuiltinRootPemCount),
            LUMORA_ROOT_FILES + LUMORA_TEST_CA_FILES);
  // Each Mozilla file is one root; a test CA file may add more.
  EXPECT_GE(roots->size(), LUMORA_ROOT_FILES);
  EXPECT_GT(LUMORA_ROOT_FILES, 100);
}

TEST(BuiltinRoots, PemParsing) {
  using lumora::probe::RootSet;
  EXPECT_EQ(RootSet::from_pem(""), nullptr);
  EXPECT_EQ(RootSet::from_pem("not a certificate"), nullptr);
  const std::string two = World::get().ca.pem() + World::get().other_ca.pem();
  ASSERT_NE(RootSet::from_pem(two), nullptr);
  EXPECT_EQ(RootSet::from_pem(two)->size(), 2);
  std::string damaged = World::get().ca.pem();
  damaged[damaged.size() / 2] = '!';
  EXPECT_EQ(RootSet::from_pem(World::get().ca.pem() + damaged), nullptr);
}

TEST(BuiltinRoots, DoNotTrustTheTestCa) {
  auto target = probe_test::target("https://site.test/status/200");
  target.roots = lumora::probe::builtin_roots();
  EXPECT_FALSE(probe_test::probe(target).verdict);
  target.roots = World::get().roots;
  EXPECT_TRUE(probe_test::probe(target).verdict) << "the same server with the test CA trusted";
}

// libcurl keeps a CA store per multi handle unless told not to; each probe
// must verify against its own roots whatever ran before on the same
// transfer thread.
TEST(BuiltinRoots, NotCarriedOverBetweenProbes) {
  for (int i = 0; i < 6; ++i) {
    auto target = probe_test::target("https://site.test/status/200");
    const bool trusting = i % 2 == 1;
    target.roots = trusting ? World::get().roots : lumora::probe::builtin_roots();
    EXPECT_EQ(probe_test::probe(target).verdict, trusting) << i;
  }
}

// The machine's store trusts machine.test's CA (the private namespace puts
// it there); libcurl with its defaults would accept the server, the probe
// must not.
TEST(BuiltinRoots, MachineStoreIsNeverRead) {
  if (!probe_test::hermetic::active()) GTEST_SKIP() << "needs the private namespace";
  auto easy = lumora::probe::new_easy_handle();
  ASSERT_TRUE(easy);
  curl_slist* mapping = nullptr;
  for (const auto& entry : World::get().connect_to) mapping = curl_slist_append(mapping, entry.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_URL, "https://machine.test/status/200");
  curl_easy_setopt(easy.get(), CURLOPT_CONNECT_TO, mapping);
  curl_easy_setopt(easy.get(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, 3000L);
  const CURLcode control = curl_easy_perform(easy.get());
  curl_slist_free_all(mapping);
  ASSERT_EQ(control, CURLE_OK) << "the machine's store should trust machine.test: "
                               << curl_easy_strerror(control);

  auto target = probe_test::target("https://machine.test/status/200");
  target.roots = lumora::probe::builtin_roots();
  EXPECT_FALSE(probe_test::probe(target).verdict);
}

TEST(LiveSite, SignInAddress) {
  EXPECT_EQ(lumora::sign_in_address(), "https://" LUMORA_LIVE_HOST "/auth/login");
  const auto url = shell::Url::parse(lumora::sign_in_address());
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->host(), LUMORA_LIVE_HOST);
  EXPECT_EQ(url->port(), std::nullopt);
  EXPECT_EQ(url->path(), "/auth/login");
  EXPECT_EQ(lumora::kUserAgent, "Lumora-Desktop");
}

}  // namespace
