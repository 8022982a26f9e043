// Trust anchors for the probe's TLS connections.
//
// A RootSet is read once and then only looked up: every connection that
// trusts it, on any thread, verifies against the same roots, so a probe pays
// nothing for them. It is a GTlsDatabase of these certificates alone: the
// machine's store is never consulted, for the site or for a proxy.
#pragma once

#include <memory>
#include <string_view>

#include <gio/gio.h>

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
  // For a TLS connection's "database"; owned by this set. A GTlsDatabase is
  // safe to use from several threads at once.
  GTlsDatabase* database() const { return database_; }

 private:
  friend std::shared_ptr<const RootSet> builtin_roots();
  explicit RootSet(GTlsDatabase* database) : database_(database) {}
  GTlsDatabase* const database_;
};

using Roots = std::shared_ptr<const RootSet>;

// The built-in public root set, made on the first call and kept for the
// life of the process; its certificates are read only when a chain is first
// verified, so a program that never completes a handshake (offline) never
// reads them. Thread-safe. Never null: a built-in set that does not parse
// means the program is broken, which is fatal when it is read.
Roots builtin_roots();

}  // namespace lumora::probe
