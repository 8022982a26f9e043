// The probe through real proxies: Debian's tinyproxy for the environment's
// rules, Dante for SOCKS, and recording servers for what is sent to a proxy.
#include <gtest/gtest.h>

#include "proxy_daemon.h"
#include "world.h"

namespace {

using namespace std::chrono_literals;
using probe_test::Env;
using probe_test::World;

std::unique_ptr<probe_test::ProxyDaemon> tinyproxy;
std::string tinyproxy_problem;

std::string dead_proxy() { return "http://127.0.0.1:" + std::to_string(World::get().refused->port()); }
std::string plain_origin() {
  return "http://127.0.0.1:" + std::to_string(World::get().plain->port());
}

struct Case {
  const char* name;
  std::string address;
  Env env;  // "TP" stands for tinyproxy, "DEAD" for a proxy that refuses
  bool verdict;
  int via_tinyproxy;        // requests that tinyproxy handled
  bool origin_sees_via = false;  // the plain origin got a request forwarded by tinyproxy
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The https cases go to site.test (on the test server through the
// connect-to mapping: tinyproxy tunnels to it); the http ones to the plain
// server by address ("PLAIN", filled in when the servers run), since a
// connect-to mapping would force a tunnel.
std::vector<Case> cases() {
  const std::string https = "https://site.test/status/200";
  const std::string http = "http://PLAIN/status/200";
  const std::string https_then_http = "https://site.test/redirect?status=302&location=" +
                                      probe_test::percent_encode(http);
  return {
      {"https_upper", https, {{"HTTPS_PROXY", "TP"}}, true, 1},
      {"https_lower", https, {{"https_proxy", "TP"}}, true, 1},
      {"https_upper_before_lower", https, {{"HTTPS_PROXY", "TP"}, {"https_proxy", "DEAD"}}, true, 1},
      {"https_upper_before_lower_dead", https, {{"HTTPS_PROXY", "DEAD"}, {"https_proxy", "TP"}},
       false, 0},
      {"https_all_upper", https, {{"ALL_PROXY", "TP"}}, true, 1},
      {"https_all_lower", https, {{"all_proxy", "TP"}}, true, 1},
      {"https_all_upper_before_lower", https, {{"ALL_PROXY", "TP"}, {"all_proxy", "DEAD"}}, true, 1},
      {"https_scheme_before_all", https, {{"https_proxy", "TP"}, {"ALL_PROXY", "DEAD"}}, true, 1},
      {"https_ignores_http_proxy", https, {{"HTTP_PROXY", "DEAD"}, {"http_proxy", "DEAD"}}, true, 0},
      {"http_upper", http, {{"HTTP_PROXY", "TP"}}, true, 1, true},
      {"http_lower", http, {{"http_proxy", "TP"}}, true, 1, true},
      {"http_upper_before_lower_dead", http, {{"HTTP_PROXY", "DEAD"}, {"http_proxy", "TP"}}, false,
       0},
      {"http_all_fallback", http, {{"ALL_PROXY", "TP"}, {"HTTPS_PROXY", "DEAD"}}, true, 1, true},
      {"http_ignores_https_proxy", http, {{"HTTPS_PROXY", "DEAD"}}, true, 0},
      {"no_proxy_exempts_host", https, {{"HTTPS_PROXY", "DEAD"}, {"NO_PROXY", "example.test, site.test"}},
       true, 0},
      {"no_proxy_lower", https, {{"HTTPS_PROXY", "DEAD"}, {"no_proxy", ".test"}}, true, 0},
      {"no_proxy_star", http, {{"HTTP_PROXY", "DEAD"}, {"NO_PROXY", "*"}}, true, 0},
      {"no_proxy_other_host", https, {{"HTTPS_PROXY", "TP"}, {"NO_PROXY", "other.test"}}, true, 1},
      {"request_method_means_direct", https,
       {{"HTTPS_PROXY", "DEAD"}, {"ALL_PROXY", "DEAD"}, {"REQUEST_METHOD", "GET"}}, true, 0},
      {"request_method_http_direct", http, {{"HTTP_PROXY", "DEAD"}, {"REQUEST_METHOD", "POST"}},
       true, 0},
      // The rule is chosen per hop: the https hop direct, the http hop
      // through the proxy, and the other way round.
      {"per_hop_http_hop_proxied", https_then_http, {{"HTTP_PROXY", "TP"}}, true, 1, true},
      {"per_hop_https_hop_proxied", https_then_http, {{"HTTPS_PROXY", "TP"}}, true, 1},
      {"per_hop_http_hop_dead", https_then_http, {{"HTTP_PROXY", "DEAD"}}, false, 0},
  };
}

class ThroughTinyproxy : public testing::TestWithParam<Case> {
 public:
  static void SetUpTestSuite() { tinyproxy = probe_test::ProxyDaemon::start_tinyproxy(&tinyproxy_problem); }
  static void TearDownTestSuite() { tinyproxy.reset(); }
};

TEST_P(ThroughTinyproxy, Verdict) {
  if (!tinyproxy) GTEST_SKIP() << tinyproxy_problem;
  const Case& c = GetParam();
  Env env;
  for (const auto& [name, value] : c.env) {
    env[name] = value == "TP" ? tinyproxy->url() : value == "DEAD" ? dead_proxy() : value;
  }
  std::string address = c.address;
  const auto plain_at = address.find("PLAIN");
  if (plain_at != std::string::npos) {
    address.replace(plain_at, 5, "127.0.0.1:" + std::to_string(World::get().plain->port()));
  }
  const int before = tinyproxy->requests_logged();
  const std::size_t plain_before = World::get().plain->connections().size();
  const auto outcome = probe_test::probe(probe_test::target(address, env));
  EXPECT_EQ(outcome.verdict, c.verdict);
  EXPECT_LT(outcome.elapsed, probe_test::kWellBeforeTheDeadline);
  EXPECT_EQ(tinyproxy->requests_logged() - before, c.via_tinyproxy);

  // tinyproxy marks what it forwards with a Via header; direct requests
  // have none.
  const auto plain = World::get().plain->connections();
  int via = 0;
  for (std::size_t i = plain_before; i < plain.size(); ++i) {
    via += plain[i].request.find("\r\nVia: ") != std::string::npos;
  }
  EXPECT_EQ(via, c.origin_sees_via ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ThroughTinyproxy, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// SOCKS through Dante: the site's name resolved here (socks4, socks5) or by
// the proxy (socks4a, socks5h), which Dante's log cannot tell apart, so the
// cases check that each scheme gets through and that the request went by
// the proxy.
std::unique_ptr<probe_test::ProxyDaemon> dante;
std::string dante_problem;

struct SocksCase {
  const char* name;
  std::string scheme;  // of the proxy's URL
  std::string address;
};

void PrintTo(const SocksCase& c, std::ostream* out) { *out << c.name; }

class ThroughDante : public testing::TestWithParam<SocksCase> {
 public:
  static void SetUpTestSuite() { dante = probe_test::ProxyDaemon::start_dante(&dante_problem); }
  static void TearDownTestSuite() { dante.reset(); }
};

TEST_P(ThroughDante, Verdict) {
  if (!dante) GTEST_SKIP() << dante_problem;
  const SocksCase& c = GetParam();
  std::string address = c.address;
  const auto plain_at = address.find("PLAIN");
  if (plain_at != std::string::npos) address.replace(plain_at, 5, plain_origin().substr(7));
  const int before = dante->requests_logged();
  const auto outcome = probe_test::probe(probe_test::target(address, {{"ALL_PROXY", dante->url(c.scheme)}}));
  EXPECT_TRUE(outcome.verdict);
  EXPECT_LT(outcome.elapsed, probe_test::kWellBeforeTheDeadline);
  EXPECT_EQ(dante->requests_logged() - before, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ThroughDante,
                         testing::Values(SocksCase{"socks5_https", "socks5", "https://site.test/status/200"},
                                         SocksCase{"socks5h_https", "socks5h", "https://site.test/status/200"},
                                         SocksCase{"socks4_https", "socks4", "https://site.test/status/200"},
                                         SocksCase{"socks4a_https", "socks4a", "https://site.test/status/200"},
                                         SocksCase{"socks5_http", "socks5", "http://PLAIN/status/200"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToAProxy, DeadSocksProxyFails) {
  const std::string dead = "socks5://127.0.0.1:" + std::to_string(World::get().refused->port());
  const auto outcome = probe_test::probe(probe_test::target("https://site.test/status/200", {{"ALL_PROXY", dead}}));
  EXPECT_FALSE(outcome.verdict);
  EXPECT_LT(outcome.elapsed, probe_test::kWellBeforeTheDeadline);
}

// What the probe sends to a proxy, seen by a server acting as one.
TEST(ToAProxy, ForwardedRequestBytes) {
  const auto proxy = plain_origin();
  const auto outcome = probe_test::probe(
      probe_test::target("http://direct.test/status/200?t=forwarded", {{"HTTP_PROXY", proxy}}));
  EXPECT_TRUE(outcome.verdict);
  const auto requests = World::get().requests_tagged("forwarded");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0],
            "GET http://direct.test/status/200?t=forwarded HTTP/1.1\r\n"
            "Host: direct.test\r\n"
            "User-Agent: Lumora-Desktop\r\n"
            "Accept: */*\r\n"
            "\r\n");
}

TEST(ToAProxy, ConnectBytesAndRefusedTunnel) {
  const std::size_t before = World::get().plain->connections().size();
  const auto outcome =
      probe_test::probe(probe_test::target("https://direct.test/", {{"HTTPS_PROXY", plain_origin()}}));
  EXPECT_FALSE(outcome.verdict) << "the proxy refused the tunnel";
  const auto connections = World::get().plain->connections();
  ASSERT_EQ(connections.size(), before + 1);
  EXPECT_EQ(connections[before].request,
            "CONNECT direct.test:443 HTTP/1.1\r\n"
            "Host: direct.test:443\r\n"
            "User-Agent: Lumora-Desktop\r\n"
            "\r\n");
}

// Credentials written in the proxy's URL go to the proxy, decoded, as Basic
// credentials; never to the site.
TEST(ToAProxy, CredentialsFromTheProxyUrl) {
  const std::string proxy = "http://us%65r:p%20w@127.0.0.1:" + std::to_string(World::get().plain->port());
  const std::string credentials = "Proxy-Authorization: Basic dXNlcjpwIHc=\r\n";  // "user:p w"

  EXPECT_TRUE(probe_test::probe(probe_test::target("http://direct.test/status/200?t=credentials",
                                                   {{"HTTP_PROXY", proxy}}))
                  .verdict);
  const auto forwarded = World::get().requests_tagged("credentials");
  ASSERT_EQ(forwarded.size(), 1u);
  EXPECT_NE(forwarded[0].find("\r\n" + credentials), std::string::npos) << forwarded[0];

  const std::size_t before = World::get().plain->connections().size();
  EXPECT_FALSE(probe_test::probe(probe_test::target("https://direct.test/", {{"HTTPS_PROXY", proxy}}))
                   .verdict);
  const auto connections = World::get().plain->connections();
  ASSERT_EQ(connections.size(), before + 1);
  EXPECT_EQ(connections[before].request,
            "CONNECT direct.test:443 HTTP/1.1\r\n"
            "Host: direct.test:443\r\n"
            "User-Agent: Lumora-Desktop\r\n" +
                credentials + "\r\n");
}

// An HTTPS proxy is trusted by the probe's roots alone, like the site.
TEST(ToAProxy, HttpsProxyCheckedAgainstTheProbesRoots) {
  struct {
    probe_test::TestServer* proxy;
    bool connect_sent;
  } const cases[] = {{World::get().tls_proxy.get(), true},
                     {World::get().untrusted_tls_proxy.get(), false}};
  for (const auto& c : cases) {
    const std::size_t before = c.proxy->connections().size();
    const std::string url = "https://127.0.0.1:" + std::to_string(c.proxy->port());
    EXPECT_FALSE(probe_test::probe(probe_test::target("https://direct.test/", {{"HTTPS_PROXY", url}}))
                     .verdict);
    const auto connections = c.proxy->connections();
    ASSERT_EQ(connections.size(), before + 1);
    EXPECT_EQ(connections[before].handshake_done, c.connect_sent);
    EXPECT_EQ(connections[before].request.rfind("CONNECT direct.test:443 ", 0) == 0, c.connect_sent)
        << connections[before].request;
  }
}

}  // namespace
