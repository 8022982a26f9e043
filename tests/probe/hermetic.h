// A private network and mount namespace for the whole test process, so that
// name lookups are answered by a stub on loopback and nothing can leave the
// machine: no query for a test name ever reaches a real resolver.
//
// enter() must run first thing in main, before any thread starts: namespaces
// belong to threads, and only threads started afterwards inherit them. It
// needs root (CAP_SYS_ADMIN); without it the process stays where it is and
// the tests that depend on name lookups skip themselves.
#pragma once

#include <string>
#include <vector>

namespace probe_test::hermetic {

// Enters the namespaces, brings loopback up, points the resolver at the
// stub and makes the machine's certificate store (/etc/ssl/certs, the one
// GnuTLS and OpenSSL read by default) trust exactly `os_store_pem`.
// Returns whether all of that succeeded.
bool enter(const std::string& os_store_pem);

bool active();

// The stub DNS server on 127.0.0.1:53: every query is logged; names that
// begin with "hang." are never answered, every other name does not exist.
// Started by enter(); runs until the process ends.
std::vector<std::string> dns_queries();

}  // namespace probe_test::hermetic
