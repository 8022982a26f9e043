// Throwaway certificates made when the tests start; no key is ever written
// to disk or committed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace probe_test {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::shared_ptr<EVP_PKEY>;
using Cert = std::shared_ptr<X509>;

// A certificate and its private key, as a TLS server presents them.
struct Identity {
  Cert cert;
  Key key;
  std::vector<Cert> chain;  // intermediates the server sends after it
  std::string cert_pem() const;
};

enum class Validity { current, expired, not_yet_valid };

struct Names {
  std::vector<std::string> dns;
  std::vector<std::string> ips;
};

// How a server certificate is made; the defaults make a sound one.
struct LeafOptions {
  Validity validity = Validity::current;
  const char* extended_usage = "serverAuth";  // the extendedKeyUsage extension
  const EVP_MD* (*digest)() = EVP_sha256;     // what the issuer signs it with
  // false: the first name stands in the common name alone, with no
  // subjectAltName extension.
  bool alt_names = true;
};

// A certificate authority of its own (EC P-256, SHA-256).
class TestCa {
 public:
  explicit TestCa(const std::string& common_name);
  const Identity& identity() const { return self_; }
  std::string pem() const { return self_.cert_pem(); }
  // A server certificate for `names`, signed by this CA.
  Identity issue(const Names& names, const LeafOptions& options = {}) const;
  // A sound server certificate for `names`, signed by an intermediate that
  // this CA issued with CA:FALSE (though its key usage allows signing
  // certificates); the intermediate comes in the chain.
  Identity issue_through_non_ca(const Names& names) const;

 private:
  Identity self_;
};

// A self-signed server certificate for `names`.
Identity self_signed(const Names& names);

}  // namespace probe_test
