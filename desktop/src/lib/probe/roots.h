// Trust anchors for the probe's TLS connections.
//
// A RootSet is parsed once and then only read: every connection that
// trusts it, on any transfer thread, verifies against the same parsed
// certificates, so a probe pays nothing for its roots (parsing the public
// root set costs tens of milliseconds of CPU).
//
// The set is handed to OpenSSL as the trusted stack of each verification
// rather than as the connection's X509_STORE: libcurl writes verification
// flags into the store of every connection it sets up (seen with 7.88), so
// one store shared by several transfer threads would be written by all of
// them at once, and copying a store per connection costs more than half a
// millisecond.
#pragma once

#include <memory>
#include <string_view>

#include <openssl/x509.h>

namespace lumora::probe {

class RootSet {
 public:
  // The certificates of `pem` (one or more PEM blocks); null when there is
  // none or a block does not parse.
  static std::shared_ptr<const RootSet> from_pem(std::string_view pem);
  ~RootSet();
  RootSet(const RootSet&) = delete;
  RootSet& operator=(const RootSet&) = delete;

  int size() const;
  // For X509_STORE_CTX_set0_trusted_stack, which only reads it; owned by
  // this set.
  STACK_OF(X509)* anchors() const { return certs_; }

 private:
  explicit RootSet(STACK_OF(X509)* certs) : certs_(certs) {}
  STACK_OF(X509)* const certs_;
};

using Roots = std::shared_ptr<const RootSet>;

// The built-in public root set, parsed on the first call and kept for the
// life of the process. Thread-safe; the first call blocks its thread for the
// parse. Never null: a built-in set that does not parse means the program
// is broken, which is fatal.
Roots builtin_roots();

}  // namespace lumora::probe
