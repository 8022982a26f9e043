// Trust anchors for the probe's TLS connections.
//
// A RootSet is parsed once and then only looked up: every handshake that
// trusts it, the site's and an HTTPS proxy's alike, verifies against the
// same OpenSSL certificate store, so a probe does not parse a root set of
// its own. The store holds these certificates alone: the machine's store
// is never consulted.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/x509_vfy.h>

namespace lumora::probe {

class RootSet {
 public:
  // The certificates of `pem` (one or more PEM blocks); null when there is
  // none or a block does not parse.
  static std::shared_ptr<const RootSet> from_pem(std::string_view pem);
  ~RootSet();
  RootSet(const RootSet&) = delete;
  RootSet& operator=(const RootSet&) = delete;

  // How many certificates the set holds (parsing them now if they are not
  // yet).
  int size() const;
  // The certificates as a store for SSL_CTX_set1_cert_store, owned by this
  // set and parsed on the first call; thread-safe. OpenSSL takes the
  // store's own lock for lookups, so any number of handshakes may share it.
  X509_STORE* store() const;

 private:
  friend std::shared_ptr<const RootSet> builtin_roots();
  struct Parsed {
    X509_STORE* store = nullptr;  // null when a text does not parse
    int count = 0;
  };
  static Parsed parse(const std::vector<std::string_view>& texts);
  RootSet(std::string owned, std::vector<std::string_view> texts, bool fatal_if_unreadable);
  const Parsed& parsed() const;

  const std::string owned_;                   // the text, when the set keeps a copy
  const std::vector<std::string_view> texts_; // into owned_, or into static text
  const bool fatal_if_unreadable_;            // text built into the program
  mutable std::once_flag once_;
  mutable Parsed parsed_;
};

using Roots = std::shared_ptr<const RootSet>;

// The built-in public root set, made on the first call and kept for the
// life of the process; its certificates are parsed at the first TLS
// handshake, so a program that never reaches a TLS server (offline) never
// parses them. Thread-safe. Never null: a built-in set that does not parse
// means the program is broken, which is fatal when it is parsed.
Roots builtin_roots();

}  // namespace lumora::probe
