#include "test_pki.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <stdexcept>

namespace probe_test {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

Key new_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  check(key != nullptr, "EC key");
  return Key(key, KeyFree{});
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// What a certificate is for.
enum class Role { ca, non_ca_signer, leaf };

// A certificate for `subject_key` named `common_name`; signed by `issuer`
// (or by itself when issuer is null).
Cert make_cert(const std::string& common_name, EVP_PKEY* subject_key, const Identity* issuer, Role role,
               const Names& names, const LeafOptions& options) {
  static std::atomic<long> serial{1000};
  Cert cert(X509_new(), CertFree{});
  check(cert != nullptr, "X509_new");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  const long day = 24 * 60 * 60;
  switch (options.validity) {
    case Validity::current:
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -day);
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30 * day);
      break;
    case Validity::expired:
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -30 * day);
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), -day);
      break;
    case Validity::not_yet_valid:
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), day);
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30 * day);
      break;
  }
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer->cert.get()) : name);
  X509_set_pubkey(cert.get(), subject_key);

  X509* signer_cert = issuer ? issuer->cert.get() : cert.get();
  add_extension(cert.get(), signer_cert, NID_subject_key_identifier, "hash");
  if (issuer) add_extension(cert.get(), signer_cert, NID_authority_key_identifier, "keyid:always");
  switch (role) {
    case Role::ca:
      add_extension(cert.get(), signer_cert, NID_basic_constraints, "critical,CA:TRUE");
      add_extension(cert.get(), signer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
      break;
    case Role::non_ca_signer:
      add_extension(cert.get(), signer_cert, NID_basic_constraints, "critical,CA:FALSE");
      add_extension(cert.get(), signer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
      break;
    case Role::leaf: {
      add_extension(cert.get(), signer_cert, NID_basic_constraints, "critical,CA:FALSE");
      add_extension(cert.get(), signer_cert, NID_key_usage, "critical,digitalSignature");
      add_extension(cert.get(), signer_cert, NID_ext_key_usage, options.extended_usage);
      std::string alt;
      for (const auto& dns : names.dns) alt += (alt.empty() ? "" : ",") + ("DNS:" + dns);
      for (const auto& ip : names.ips) alt += (alt.empty() ? "" : ",") + ("IP:" + ip);
      if (!alt.empty() && options.alt_names) add_extension(cert.get(), signer_cert, NID_subject_alt_name, alt);
      break;
    }
  }
  EVP_PKEY* signer_key = issuer ? issuer->key.get() : subject_key;
  check(X509_sign(cert.get(), signer_key, options.digest()) > 0, "sign");
  return cert;
}

std::string first_name(const Names& names) {
  if (!names.dns.empty()) return names.dns.front();
  return names.ips.empty() ? "server" : names.ips.front();
}

}  // namespace

std::string Identity::cert_pem() const {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), cert.get());
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

TestCa::TestCa(const std::string& common_name) {
  self_.key = new_key();
  self_.cert = make_cert(common_name, self_.key.get(), nullptr, Role::ca, {}, {});
}

Identity TestCa::issue(const Names& names, const LeafOptions& options) const {
  Identity issued;
  issued.key = new_key();
  issued.cert = make_cert(first_name(names), issued.key.get(), &self_, Role::leaf, names, options);
  return issued;
}

Identity TestCa::issue_through_non_ca(const Names& names) const {
  Identity signer;
  signer.key = new_key();
  signer.cert = make_cert("Not A CA", signer.key.get(), &self_, Role::non_ca_signer, {}, {});
  Identity issued;
  issued.key = new_key();
  issued.cert = make_cert(first_name(names), issued.key.get(), &signer, Role::leaf, names, {});
  issued.chain = {signer.cert};
  return issued;
}

Identity self_signed(const Names& names) {
  Identity identity;
  identity.key = new_key();
  identity.cert =
      make_cert(first_name(names), identity.key.get(), nullptr, Role::leaf, names, {});
  return identity;
}

}  // namespace probe_test
