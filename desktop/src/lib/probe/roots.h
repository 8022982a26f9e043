// Trust roots for the probe's TLS connections.
//
// A RootStore is an OpenSSL certificate store that is filled once and then
// only read: many connections on many threads verify against the same store
// at once (OpenSSL locks its lookups), and nothing adds to it after it is
// made. Sharing one store is what makes a probe cheap: parsing the whole
// public root set costs about 100 ms of CPU, installing a store costs nothing.
#pragma once

#include <memory>
#include <string_view>

#include <openssl/x509_vfy.h>

namespace lumora::probe {

using RootStore = std::shared_ptr<X509_STORE>;

// The built-in public root set, parsed on the first call and kept for the
// life of the process. Thread-safe; the first call blocks its thread for the
// parse (tens of milliseconds). Never null: a root set that does not parse
// means the program is broken, which is fatal.
RootStore builtin_roots();

// A store that trusts exactly the certificates in `pem` (one or more PEM
// blocks). Null when `pem` holds no certificate or a block does not parse.
RootStore roots_from_pem(std::string_view pem);

// How many certificates `store` holds.
int certificate_count(const RootStore& store);

}  // namespace lumora::probe
