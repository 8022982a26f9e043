// The probe against real loopback servers that misbehave on purpose.
#include <gtest/gtest.h>

#include <algorithm>

#include <openssl/ssl.h>

#include "hermetic.h"
#include "hop.h"
#include "world.h"

namespace {

using namespace std::chrono_literals;
using probe_test::Outcome;
using probe_test::World;

std::string site(const std::string& path) { return "https://site.test" + path; }

std::string redirect(int status, const std::string& location) {
  return "/redirect?status=" + std::to_string(status) +
         "&location=" + probe_test::percent_encode(location);
}

// The address of a case with its tag, so that the servers' logs tell which
// requests each case made.
std::string tagged(const std::string& address, const std::string& tag) {
  const auto hash = address.find('#');
  std::string base = address.substr(0, hash);
  base += (base.find('?') == std::string::npos ? "?" : "&") + ("t=" + tag);
  return hash == std::string::npos ? base : base + address.substr(hash);
}

// The request is a GET with exactly Host, User-Agent and Accept, in the
// order the probe writes them, and nothing else.
testing::AssertionResult only_the_probe_headers(const std::string& request) {
  const auto host_at = request.find("\r\nHost: ");
  const auto line = request.substr(0, request.find("\r\n"));
  if (line.rfind("GET ", 0) != 0 || line.size() < 13 ||
      line.substr(line.size() - 9) != " HTTP/1.1" || host_at == std::string::npos) {
    return testing::AssertionFailure() << "not a GET: " << request;
  }
  const auto host_end = request.find("\r\n", host_at + 2);
  const std::string expected = line + request.substr(host_at, host_end - host_at) +
                               "\r\nUser-Agent: Lumora-Desktop\r\nAccept: */*\r\n\r\n";
  if (request != expected) return testing::AssertionFailure() << request;
  return testing::AssertionSuccess();
}

struct Case {
  const char* name;
  std::string address;
  bool verdict;
  int requests = -1;  // how many requests the servers see; -1: not checked
  bool needs_dns = false;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Cases that end well before the deadline.
const Case kCases[] = {
    {"status_200", site("/status/200"), true, 1},
    {"status_204", site("/status/204"), true, 1},
    {"status_404", site("/status/404"), true, 1},
    {"status_500", site("/status/500"), true, 1},
    {"http_1_0_answer", site("/http10"), true, 1},
    {"interim_100_then_200", site("/interim"), true, 1},
    {"tls_1_2_server", "https://tls12.test/status/200", true, 1},

    {"chain_of_10_redirects", site("/chain/10"), true, 11},
    {"eleventh_redirect_fails", site("/chain/11"), false, 11},
    {"redirect_loop_fails", site("/loop"), false, 11},
    {"moved_permanently_followed", site(redirect(301, "/status/200")), true, 2},
    {"found_followed", site(redirect(302, "/status/200")), true, 2},
    {"see_other_followed", site(redirect(303, "/status/200")), true, 2},
    {"temporary_redirect_followed", site(redirect(307, "/status/200")), true, 2},
    {"permanent_redirect_followed", site(redirect(308, "/status/200")), true, 2},
    // Were these followed, the refusing down.test would make them false.
    {"multiple_choices_not_followed", site(redirect(300, "https://down.test/")), true, 1},
    {"not_modified_not_followed", site(redirect(304, "https://down.test/")), true, 1},
    {"created_not_followed", site(redirect(201, "https://down.test/")), true, 1},
    {"found_without_location_is_final", site("/redirect?status=302"), true, 1},
    {"location_not_utf8_is_final", site(redirect(302, "/\xff\xfe")), true, 1},
    {"location_not_resolving_is_final", site(redirect(302, "https://site.test:99999/")), true, 1},
    {"empty_location_is_the_same_page", site("/once?status=302&location="), true, 2},
    {"fragment_location_is_the_same_page", site("/once?status=302&location=%23top"), true, 2},
    {"scheme_relative_location", site(redirect(302, "//other.test/status/200")), true, 2},
    {"relative_location", site(redirect(302, "status/404")), true, 2},
    {"user_info_in_location_not_sent", site(redirect(302, "https://me:secret@other.test/status/200")),
     true, 2},
    {"redirect_to_ftp_fails", site(redirect(302, "ftp://site.test/file")), false, 1},
    {"redirect_to_mailto_fails", site(redirect(302, "mailto:help@site.test")), false, 1},
    {"redirect_to_javascript_fails", site(redirect(307, "javascript:alert(1)")), false, 1},
    {"https_to_http_answers", site(redirect(302, "http://site.test/status/200")), true, 2},
    {"https_to_http_refused", site(redirect(302, "http://down.test/")), false, 1},
    {"redirect_to_unreachable_host", site(redirect(302, "https://down.test/")), false, 1},
    {"user_info_in_address_not_sent", "https://me:secret@site.test/status/200", true, 1},

    {"stalled_body_after_head", site("/stalled-body"), true, 1},
    {"stalled_redirect_body_followed", site("/stalled-redirect"), true, 2},
    {"head_at_the_size_cap", site("/long-head?bytes=" + std::to_string(lumora::probe::kMaxHeadBytes)), true, 1},
    // Refused at the cap, long before the deadline, rather than buffered.
    {"head_that_never_ends", site("/endless-head"), false, 1},
    {"garbage_instead_of_http", site("/garbage"), false, 1},
    {"head_cut_short", site("/truncated"), false, 1},

    {"self_signed_certificate", "https://selfsigned.test/status/200", false, 0},
    {"certificate_from_unknown_ca", "https://unknownca.test/status/200", false, 0},
    {"certificate_for_another_name", "https://wrongname.test/status/200", false, 0},
    {"expired_certificate", "https://expired.test/status/200", false, 0},
    {"machine_trusted_certificate", "https://machine.test/status/200", false, 0},
    {"handshake_error_old_tls", "https://oldtls.test/status/200", false, 0},
    {"handshake_error_alpn_alert", "https://alpn.test/status/200", false, 0},
    {"handshake_with_plain_http_server", "https://plain.test/status/200", false, 0},
    {"connection_refused", "https://down.test/", false, 0},
    {"unresolvable_name", "https://nothing.invalid/", false, 0, true},
    {"address_not_a_url", "not a url", false, 0},
    {"address_not_http", "ftp://site.test/status/200", false, 0},
};

class Probe : public testing::TestWithParam<Case> {};

TEST_P(Probe, Verdict) {
  const Case& c = GetParam();
  if (c.needs_dns && !probe_test::hermetic::active()) {
    GTEST_SKIP() << "needs the private namespace";
  }
  const Outcome outcome = probe_test::probe(probe_test::target(tagged(c.address, c.name)));
  EXPECT_EQ(outcome.verdict, c.verdict);
  EXPECT_LT(outcome.elapsed, probe_test::kWellBeforeTheDeadline) << "ended by the deadline";

  const auto requests = World::get().requests_tagged(c.name);
  if (c.requests >= 0) {
    EXPECT_EQ(static_cast<int>(requests.size()), c.requests);
  }
  for (const auto& request : requests) EXPECT_TRUE(only_the_probe_headers(request));
}

INSTANTIATE_TEST_SUITE_P(Table, Probe, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cases that take most of the deadline run at once, so that the suite
// pays for the deadline once.
TEST(ProbeDeadline, SlowCasesAtOnce) {
  struct Slow {
    const char* name;
    std::string address;
    bool verdict;
    std::chrono::milliseconds at_least, at_most;
  };
  // The near miss counts from when the probes start, not from the accept,
  // so that a slow handshake on a loaded machine does not eat its margin.
  const auto start = std::chrono::steady_clock::now();
  const std::string since =
      std::to_string(std::chrono::nanoseconds(start.time_since_epoch()).count());
  const Slow cases[] = {
      {"silence_until_the_deadline", site("/silence"), false, 5900ms, 7000ms},
      {"head_just_before_the_deadline", site("/late?ms=5850&since=" + since), true, 5800ms,
       6000ms},
      {"interim_head_then_silence", site("/interim-then-silence"), false, 5900ms, 7000ms},
      // One deadline for every hop: two hops of 3 s and 3.5 s are too slow
      // together though each alone would do.
      {"deadline_covers_every_hop", site("/late-redirect?ms=3000&location=%2Flate%3Fms%3D3500"),
       false, 5900ms, 7000ms},
      {"two_slow_hops_within_the_deadline",
       site("/late-redirect?ms=2500&location=%2Flate%3Fms%3D2500"), true, 4900ms, 6000ms},
  };
  std::vector<lumora::probe::ProbeTarget> targets;
  for (const Slow& c : cases) targets.push_back(probe_test::target(tagged(c.address, c.name)));
  const auto outcomes = probe_test::probe_all(std::move(targets));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(outcomes[i].verdict, cases[i].verdict);
    EXPECT_GE(outcomes[i].elapsed, cases[i].at_least);
    EXPECT_LE(outcomes[i].elapsed, cases[i].at_most);
  }
}

// The deadline holds while a name lookup hangs (the stub never answers
// names under "hang.", and the resolver would wait 10 s): the verdict comes
// at 6 s, and the abandoned lookup holds up no later probe.
TEST(ProbeDeadline, DuringANameLookupThatNeverAnswers) {
  if (!probe_test::hermetic::active()) GTEST_SKIP() << "needs the private namespace";
  const Outcome outcome = probe_test::probe(probe_test::target("https://hang.deadline.invalid/"));
  EXPECT_FALSE(outcome.verdict);
  EXPECT_GE(outcome.elapsed, 5900ms);
  EXPECT_LE(outcome.elapsed, 7000ms);
  const auto queries = probe_test::hermetic::dns_queries();
  EXPECT_NE(std::find(queries.begin(), queries.end(), "hang.deadline.invalid"), queries.end())
      << "the lookup never reached the stub";

  const Outcome next = probe_test::probe(probe_test::target(site("/status/200")));
  EXPECT_TRUE(next.verdict);
  EXPECT_LT(next.elapsed, probe_test::kWellBeforeTheDeadline);
}

TEST(ProbeWire, ExactRequestBytes) {
  ASSERT_TRUE(probe_test::probe(probe_test::target(site("/status/200?t=exact"))).verdict);
  const auto requests = World::get().requests_tagged("exact");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0],
            "GET /status/200?t=exact HTTP/1.1\r\n"
            "Host: site.test\r\n"
            "User-Agent: Lumora-Desktop\r\n"
            "Accept: */*\r\n"
            "\r\n");
}

// TLS 1.2 and 1.3 are offered and nothing older: a server that picks an
// older version is refused in the handshake (the handshake_error_old_tls
// case).
TEST(ProbeWire, ClientHelloOffersHttp11SniAndModernTls) {
  const std::size_t before = World::get().site->connections().size();
  ASSERT_TRUE(probe_test::probe(probe_test::target(site("/status/200?t=hello"))).verdict);
  const auto connections = World::get().site->connections();
  ASSERT_EQ(connections.size(), before + 1);
  const auto& hello = connections[before];
  EXPECT_TRUE(hello.handshake_done);
  EXPECT_EQ(hello.server_name, "site.test");
  EXPECT_EQ(hello.alpn_offered, std::vector<std::string>{"http/1.1"});
  EXPECT_EQ(hello.tls_version, TLS1_3_VERSION);
  for (const int version : {TLS1_3_VERSION, TLS1_2_VERSION}) {
    EXPECT_NE(std::find(hello.versions_offered.begin(), hello.versions_offered.end(), version),
              hello.versions_offered.end())
        << "offers " << std::hex << version;
  }
}

// A head that never ends is read up to the cap and no further: the server
// can write only what fits in the cap and the sockets' buffers before the
// probe hangs up, where a probe buffering without end would keep it
// writing until the deadline.
TEST(ProbeWire, EndlessHeadReadOnlyUpToTheCap) {
  const std::size_t before = World::get().site->connections().size();
  const auto outcome = probe_test::probe(probe_test::target(site("/endless-head?t=endless")));
  EXPECT_FALSE(outcome.verdict);
  ASSERT_TRUE(World::get().site->wait_client_gone(before, 5s));
  const auto connections = World::get().site->connections();
  ASSERT_GT(connections.size(), before);
  EXPECT_LT(connections[before].bytes_sent, 2u << 20) << "the probe kept reading";
  EXPECT_GT(connections[before].bytes_sent, lumora::probe::kMaxHeadBytes);
}

// Nothing carries over between probes, and probes at once do not wait for
// each other: each has its own connection and a full handshake.
TEST(ProbeIsolation, FreshConnectionEveryProbe) {
  const std::size_t before = World::get().site->connections().size();
  ASSERT_TRUE(probe_test::probe(probe_test::target(site("/status/200?t=first"))).verdict);
  ASSERT_TRUE(probe_test::probe(probe_test::target(site("/status/200?t=second"))).verdict);
  std::vector<lumora::probe::ProbeTarget> together;
  together.push_back(probe_test::target(site("/late?ms=1500&t=together")));
  together.push_back(probe_test::target(site("/late?ms=1500&t=together")));
  const auto outcomes = probe_test::probe_all(std::move(together));
  EXPECT_TRUE(outcomes[0].verdict);
  EXPECT_TRUE(outcomes[1].verdict);

  auto connections = World::get().site->connections();
  ASSERT_EQ(connections.size(), before + 4);
  connections.erase(connections.begin(), connections.begin() + static_cast<long>(before));
  for (const auto& connection : connections) {
    EXPECT_TRUE(connection.handshake_done);
    EXPECT_FALSE(connection.resumed) << "a TLS session was carried over";
  }
  // The two at once were in flight together: the second connected before
  // the first one's answer, which comes 1.5 s after its accept.
  const auto apart = connections[3].accepted - connections[2].accepted;
  EXPECT_LT(std::chrono::abs(apart), 1500ms);
  EXPECT_EQ(World::get().requests_tagged("together").size(), 2u);
}

// Many probes share the I/O thread; each still gets its own answer.
// (How many the program can carry at once is the benchmark's business; this
// stays small enough for sanitizer builds on a busy machine.)
TEST(ProbeIsolation, ManyAtOnce) {
  constexpr int kProbes = 32;
  std::vector<lumora::probe::ProbeTarget> targets;
  for (int i = 0; i < kProbes; ++i) {
    targets.push_back(probe_test::target(site(i % 2 ? "/status/200?t=many" : "/status/404?t=many")));
  }
  const auto outcomes = probe_test::probe_all(std::move(targets));
  for (const auto& outcome : outcomes) EXPECT_TRUE(outcome.verdict);
  EXPECT_EQ(World::get().requests_tagged("many").size(), static_cast<std::size_t>(kProbes));
}

}  // namespace
