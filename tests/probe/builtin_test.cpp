// What the product binds: the built-in roots and the live site's address.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include "builtin_roots.h"
#include "hermetic.h"
#include "probe.h"
#include "roots.h"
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

// Each probe verifies against its own roots, whatever ran before it on the
// same I/O thread.
TEST(BuiltinRoots, NotCarriedOverBetweenProbes) {
  for (int i = 0; i < 6; ++i) {
    auto target = probe_test::target("https://site.test/status/200");
    const bool trusting = i % 2 == 1;
    target.roots = trusting ? World::get().roots : lumora::probe::builtin_roots();
    EXPECT_EQ(probe_test::probe(target).verdict, trusting) << i;
  }
}

// The machine's store trusts machine.test's CA (the private namespace puts
// it there); TLS with GIO's defaults accepts the server, the probe must not.
TEST(BuiltinRoots, MachineStoreIsNeverRead) {
  if (!probe_test::hermetic::active()) GTEST_SKIP() << "needs the private namespace";
  const auto port = World::get().machine_trusted->port();
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_enable_proxy(client, FALSE);
  GError* error = nullptr;
  GSocketConnection* socket =
      g_socket_client_connect_to_host(client, "127.0.0.1", static_cast<guint16>(port), nullptr, &error);
  ASSERT_NE(socket, nullptr) << error->message;
  GSocketConnectable* identity = g_network_address_new("machine.test", 443);
  GIOStream* tls = g_tls_client_connection_new(G_IO_STREAM(socket), identity, &error);
  ASSERT_NE(tls, nullptr) << error->message;
  const bool control = g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, &error);
  EXPECT_TRUE(control) << "the machine's store should trust machine.test: " << error->message;
  g_clear_error(&error);
  for (gpointer object : {static_cast<gpointer>(tls), static_cast<gpointer>(identity),
                          static_cast<gpointer>(socket), static_cast<gpointer>(client)}) {
    g_object_unref(object);
  }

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
