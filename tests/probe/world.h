// The loopback world the probe tests run in: a throwaway CA, servers that
// misbehave on purpose, and the connect-to mapping that sends the names the
// tests use (site.test, expired.test, ...) to them, so that SNI, Host and
// the certificate checks see those names while nothing is resolved.
//
// One World per test process, made by main before the tests run.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "environment.h"
#include "exchange.h"
#include "test_pki.h"
#include "test_server.h"

namespace probe_test {

struct World {
  // The CAs exist before the process enters its namespace, which needs the
  // machine-trusted one; servers start afterwards.
  World();
  void start_servers();
  void stop_servers();

  static World& get();
  static void set(World* world);

  TestCa ca{"Lumora Probe Test CA"};        // what the probe is told to trust
  TestCa other_ca{"Unrelated Test CA"};     // trusted by nobody
  TestCa machine_ca{"Machine-Trusted CA"};  // trusted only by the machine's store

  std::unique_ptr<TestServer> site;         // site.test, other.test
  std::unique_ptr<TestServer> plain;        // no TLS: http hops, a recording proxy
  std::unique_ptr<TestServer> self_signed, unknown_ca, wrong_name, expired, old_tls, tls12,
      alpn_refused, machine_trusted;
  std::unique_ptr<TestServer> tls_proxy;            // HTTPS proxy on 127.0.0.1, cert from `ca`
  std::unique_ptr<TestServer> untrusted_tls_proxy;  // the same with a cert from `other_ca`
  std::unique_ptr<RefusingPort> refused;            // down.test

  std::vector<std::string> connect_to;
  lumora::probe::Roots roots;  // trusts `ca` only

  // Every request head, from any server, whose target carries tag `tag`.
  std::vector<std::string> requests_tagged(const std::string& tag) const;
  std::vector<TestServer*> servers() const;
};

// What an HTTPS proxy that tunnels answers: a CONNECT to a port on
// 127.0.0.1 (where a connect-to mapping sends every test name) opens a
// tunnel there; anything else is refused.
Script tunnel(const std::string& request);

// A probe of `address` with the world's roots and mapping.
lumora::probe::ProbeTarget target(std::string address, Env env = {});

// A verdict given by its own cause rather than by the 6 s deadline ends
// before this, even in a sanitizer build on a busy machine.
inline constexpr std::chrono::milliseconds kWellBeforeTheDeadline{5000};

struct Outcome {
  bool verdict;
  std::chrono::milliseconds elapsed;
};

// Runs the probes at once on the shell's runtime and waits for all.
std::vector<Outcome> probe_all(std::vector<lumora::probe::ProbeTarget> targets);
Outcome probe(lumora::probe::ProbeTarget target);

// "%xx" for every byte outside unreserved characters.
std::string percent_encode(std::string_view bytes);

}  // namespace probe_test
