// Certificates with one flaw each, presented by the site and by an HTTPS
// proxy: the probe must refuse every one of them in the handshake, before a
// single request byte goes out, whichever way it reached the peer.
#include <gtest/gtest.h>

#include <map>

#include "world.h"

namespace {

using probe_test::LeafOptions;
using probe_test::Names;
using probe_test::TestServer;
using probe_test::Validity;
using probe_test::World;

struct Flaw {
  const char* name;
  std::string host;   // the site's name or address in the probe's URL
  Names site_names;   // what the site's certificate is for
  Names proxy_names;  // what the proxy's is for
  LeafOptions options = {};
  bool through_non_ca = false;  // issued by an intermediate with CA:FALSE
  std::string proxy_host = "127.0.0.1";  // where the probe is told the proxy is
};

void PrintTo(const Flaw& f, std::ostream* out) { *out << f.name; }

const Names kProxyAddress = {{}, {"127.0.0.1"}};

const Flaw kFlaws[] = {
    // The control: the same ways through answer when nothing is wrong.
    {"sound", "sound.test", {{"sound.test"}, {}}, kProxyAddress},
    {"client_auth_only", "clientauth.test", {{"clientauth.test"}, {}}, kProxyAddress,
     {.extended_usage = "clientAuth"}},
    {"not_yet_valid", "notyet.test", {{"notyet.test"}, {}}, kProxyAddress, {.validity = Validity::not_yet_valid}},
    {"intermediate_not_a_ca", "nonca.test", {{"nonca.test"}, {}}, kProxyAddress, {}, true},
    {"signed_with_sha1", "sha1.test", {{"sha1.test"}, {}}, kProxyAddress, {.digest = EVP_sha1}},
    {"name_in_common_name_only", "cnonly.test", {{"cnonly.test"}, {}}, kProxyAddress, {.alt_names = false}},
    {"ip_address_mismatch", "127.0.0.2", {{}, {"127.0.0.3"}}, {{}, {"127.0.0.3"}}},
    // An address written as a DNS name in the certificate is not that address.
    {"ip_address_as_dns_name", "127.0.0.4", {{"127.0.0.4"}, {}}, {{"127.0.0.1"}, {}}},
    // The address the connection really goes to does not stand for the
    // name the probe asked for (the proxy's name is "localhost" here).
    {"ip_address_for_a_host_name", "ipaddress.test", {{}, {"127.0.0.1"}}, {{}, {"127.0.0.1"}}, {}, false,
     "localhost"},
};

enum class Way {
  direct,                  // to the flawed site
  through_sound_proxy,     // to the flawed site, tunnelled by a sound HTTPS proxy
  through_flawed_proxy,    // to the sound site, tunnelled by the flawed HTTPS proxy
};

std::string way_name(Way way) {
  switch (way) {
    case Way::direct: return "direct";
    case Way::through_sound_proxy: return "through_sound_proxy";
    case Way::through_flawed_proxy: return "through_flawed_proxy";
  }
  return "";
}

void PrintTo(Way way, std::ostream* out) { *out << way_name(way); }

struct Peers {
  std::unique_ptr<TestServer> site, proxy;
};

// The flawed servers, one site and one proxy per flaw, plus the sound
// proxy; made once the process is in its namespace.
std::map<std::string, Peers> peers;
std::unique_ptr<TestServer> sound_proxy;

std::unique_ptr<TestServer> server_for(const Flaw& flaw, const Names& names, probe_test::Router router) {
  const auto& ca = World::get().ca;
  probe_test::TlsOptions tls;
  tls.identity = flaw.through_non_ca ? ca.issue_through_non_ca(names) : ca.issue(names, flaw.options);
  return std::make_unique<TestServer>(std::move(tls), std::move(router));
}

class Certificate : public testing::TestWithParam<std::tuple<Flaw, Way>> {
 public:
  static void SetUpTestSuite() {
    const auto answer_200 = [](const std::string&) {
      return probe_test::Script{{{std::chrono::milliseconds(0), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}};
    };
    for (const Flaw& flaw : kFlaws) {
      Peers& p = peers[flaw.name];
      p.site = server_for(flaw, flaw.site_names, answer_200);
      p.proxy = server_for(flaw, flaw.proxy_names, probe_test::tunnel);
    }
    probe_test::TlsOptions tls;
    tls.identity = World::get().ca.issue(kProxyAddress);
    sound_proxy = std::make_unique<TestServer>(std::move(tls), probe_test::tunnel);
  }
  static void TearDownTestSuite() {
    peers.clear();
    sound_proxy.reset();
  }
};

std::string proxy_url(const std::string& host, const TestServer& proxy) {
  return "https://" + host + ":" + std::to_string(proxy.port());
}

TEST_P(Certificate, RefusedInTheHandshake) {
  const auto& [flaw, way] = GetParam();
  const Peers& p = peers.at(flaw.name);
  const bool sound = std::string(flaw.name) == "sound";
  const std::string tag = std::string(flaw.name) + "_" + way_name(way);

  // The peer whose certificate is flawed, and what the probe is aimed at.
  TestServer& flawed = way == Way::through_flawed_proxy ? *p.proxy : *p.site;
  auto target = way == Way::through_flawed_proxy
                    ? probe_test::target("https://site.test/status/200?t=" + tag)
                    : probe_test::target("https://" + flaw.host + "/status/200?t=" + tag);
  target.connect_to.push_back(flaw.host + ":443:127.0.0.1:" + std::to_string(p.site->port()));
  if (way == Way::through_sound_proxy) {
    target.environment = probe_test::environment({{"HTTPS_PROXY", proxy_url("127.0.0.1", *sound_proxy)}});
  }
  if (way == Way::through_flawed_proxy) {
    target.environment = probe_test::environment({{"HTTPS_PROXY", proxy_url(flaw.proxy_host, *p.proxy)}});
  }

  const std::size_t before = flawed.connections().size();
  const auto outcome = probe_test::probe(std::move(target));
  EXPECT_EQ(outcome.verdict, sound);
  EXPECT_LT(outcome.elapsed, probe_test::kWellBeforeTheDeadline);

  const auto connections = flawed.connections();
  ASSERT_GT(connections.size(), before) << "the probe never reached the flawed peer";
  for (std::size_t i = before; i < connections.size(); ++i) {
    if (sound) {
      EXPECT_TRUE(connections[i].handshake_done);
    } else {
      EXPECT_EQ(connections[i].request, "") << "sent after a refused certificate";
      EXPECT_FALSE(connections[i].handshake_done);
    }
  }
  if (way == Way::through_flawed_proxy) {
    EXPECT_EQ(World::get().requests_tagged(tag).size(), sound ? 1u : 0u) << "reached the site";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Certificate,
                         testing::Combine(testing::ValuesIn(kFlaws),
                                          testing::Values(Way::direct, Way::through_sound_proxy,
                                                          Way::through_flawed_proxy)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  way_name(std::get<1>(info.param));
                         });

}  // namespace
