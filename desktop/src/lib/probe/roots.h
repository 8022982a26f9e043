// Trust anchors for the probe's TLS connections.
//
// A RootSet is parsed once and then only read: every connection that trusts
// it, on any thread, verifies against the same parsed certificates, so a
// probe pays nothing for its roots (parsing the public root set costs tens
// of milliseconds of CPU). It is a GTlsDatabase of these certificates alone:
// the machine's store is never consulted, for the site or for a proxy.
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

  int size() const { return size_; }
  // For a TLS connection's "database"; owned by this set. A GTlsDatabase is
  // safe to use from several threads at once.
  GTlsDatabase* database() const { return database_; }

 private:
  RootSet(GTlsDatabase* database, int size) : database_(database), size_(size) {}
  GTlsDatabase* const database_;
  const int size_;
};

using Roots = std::shared_ptr<const RootSet>;

// The built-in public root set, parsed on the first call and kept for the
// life of the process. Thread-safe; the first call blocks its thread for the
// parse. Never null: a built-in set that does not parse means the program
// is broken, which is fatal.
Roots builtin_roots();

}  // namespace lumora::probe
