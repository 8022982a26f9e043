#include "root_database.h"

#include <gnutls/x509.h>

#include <optional>
#include <string>
#include <vector>

namespace lumora::probe {
namespace {

// A root as DER, with its subject name (raw DER) to find it by. Decoding
// all of them into GnuTLS's structures would keep megabytes for the life of
// the process; a handshake decodes just the one or two its chain names.
struct Root {
  std::string der;
  std::string subject;
};

struct RootDatabase {
  GTlsDatabase parent;
  std::vector<Root>* roots;  // written once, before the database is shared
};

struct RootDatabaseClass {
  GTlsDatabaseClass parent;
};

GType root_database_type();
RootDatabase* as_root_database(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, root_database_type(), RootDatabase);
}

std::string bytes_of(const gnutls_datum_t& datum) {
  return std::string(reinterpret_cast<const char*>(datum.data), datum.size);
}

// The name the certificate must be valid for, as GnuTLS takes it.
std::optional<std::string> identity_name(GSocketConnectable* identity) {
  if (G_IS_NETWORK_ADDRESS(identity)) {
    return g_network_address_get_hostname(G_NETWORK_ADDRESS(identity));
  }
  if (G_IS_NETWORK_SERVICE(identity)) return g_network_service_get_domain(G_NETWORK_SERVICE(identity));
  if (G_IS_INET_SOCKET_ADDRESS(identity)) {
    gchar* text = g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(identity)));
    std::string name(text);
    g_free(text);
    return name;
  }
  return std::nullopt;
}

GTlsCertificateFlags flags_of(unsigned status) {
  unsigned flags = 0;
  if (status & (GNUTLS_CERT_SIGNER_NOT_FOUND | GNUTLS_CERT_SIGNER_NOT_CA)) flags |= G_TLS_CERTIFICATE_UNKNOWN_CA;
  if (status & GNUTLS_CERT_UNEXPECTED_OWNER) flags |= G_TLS_CERTIFICATE_BAD_IDENTITY;
  if (status & GNUTLS_CERT_EXPIRED) flags |= G_TLS_CERTIFICATE_EXPIRED;
  if (status & GNUTLS_CERT_NOT_ACTIVATED) flags |= G_TLS_CERTIFICATE_NOT_ACTIVATED;
  if (status & GNUTLS_CERT_INSECURE_ALGORITHM) flags |= G_TLS_CERTIFICATE_INSECURE;
  if (flags == 0) flags = G_TLS_CERTIFICATE_GENERIC_ERROR;
  return static_cast<GTlsCertificateFlags>(flags);
}

// The peer's chain as it sent it, leaf first; empty when a certificate
// does not decode.
std::vector<gnutls_x509_crt_t> decode_chain(GTlsCertificate* chain) {
  std::vector<gnutls_x509_crt_t> certs;
  for (GTlsCertificate* cert = chain; cert != nullptr; cert = g_tls_certificate_get_issuer(cert)) {
    GByteArray* der = nullptr;
    g_object_get(cert, "certificate", &der, nullptr);
    gnutls_x509_crt_t decoded = nullptr;
    bool ok = der != nullptr && gnutls_x509_crt_init(&decoded) == 0;
    if (ok) {
      certs.push_back(decoded);
      const gnutls_datum_t datum{der->data, der->len};
      ok = gnutls_x509_crt_import(decoded, &datum, GNUTLS_X509_FMT_DER) == 0;
    }
    if (der != nullptr) g_byte_array_unref(der);
    if (!ok) {
      for (gnutls_x509_crt_t one : certs) gnutls_x509_crt_deinit(one);
      return {};
    }
  }
  return certs;
}

// A trust list of the roots that issued any certificate of `chain`; null
// when none did.
gnutls_x509_trust_list_t anchors_for(const std::vector<Root>& roots,
                                     const std::vector<gnutls_x509_crt_t>& chain) {
  gnutls_x509_trust_list_t trust = nullptr;
  std::vector<bool> added(roots.size(), false);
  for (gnutls_x509_crt_t cert : chain) {
    gnutls_datum_t issuer{};
    if (gnutls_x509_crt_get_raw_issuer_dn(cert, &issuer) != 0) continue;
    const std::string wanted = bytes_of(issuer);
    gnutls_free(issuer.data);
    for (std::size_t i = 0; i < roots.size(); ++i) {
      if (added[i] || roots[i].subject != wanted) continue;
      gnutls_x509_crt_t root = nullptr;
      const gnutls_datum_t der{reinterpret_cast<unsigned char*>(const_cast<char*>(roots[i].der.data())),
                               static_cast<unsigned>(roots[i].der.size())};
      if (gnutls_x509_crt_init(&root) != 0) continue;
      if (gnutls_x509_crt_import(root, &der, GNUTLS_X509_FMT_DER) != 0 ||
          (trust == nullptr && gnutls_x509_trust_list_init(&trust, 0) != 0) ||
          gnutls_x509_trust_list_add_cas(trust, &root, 1, 0) != 1) {
        gnutls_x509_crt_deinit(root);
        continue;
      }
      added[i] = true;  // the list owns it now
    }
  }
  return trust;
}

GTlsCertificateFlags verify_chain(GTlsDatabase* self, GTlsCertificate* chain, const gchar* purpose,
                                  GSocketConnectable* identity, GTlsInteraction*,
                                  GTlsDatabaseVerifyFlags, GCancellable*, GError**) {
  const std::vector<gnutls_x509_crt_t> certs = decode_chain(chain);
  const auto name = identity ? identity_name(identity) : std::nullopt;
  gnutls_x509_trust_list_t trust = certs.empty() ? nullptr : anchors_for(*as_root_database(self)->roots, certs);
  unsigned status = GNUTLS_CERT_INVALID | GNUTLS_CERT_SIGNER_NOT_FOUND;
  if (trust != nullptr && name) {
    std::vector<gnutls_typed_vdata_st> checks = {
        {GNUTLS_DT_DNS_HOSTNAME, reinterpret_cast<unsigned char*>(const_cast<char*>(name->c_str())), 0}};
    if (purpose != nullptr) {
      checks.push_back({GNUTLS_DT_KEY_PURPOSE_OID, reinterpret_cast<unsigned char*>(const_cast<char*>(purpose)), 0});
    }
    if (gnutls_x509_trust_list_verify_crt2(trust, const_cast<gnutls_x509_crt_t*>(certs.data()),
                                           static_cast<unsigned>(certs.size()), checks.data(),
                                           static_cast<unsigned>(checks.size()), 0, &status, nullptr) != 0) {
      status = GNUTLS_CERT_INVALID;
    }
  }
  if (trust != nullptr) gnutls_x509_trust_list_deinit(trust, 1);
  for (gnutls_x509_crt_t cert : certs) gnutls_x509_crt_deinit(cert);
  return status == 0 ? static_cast<GTlsCertificateFlags>(0) : flags_of(status);
}

void root_database_finalize(GObject* object) {
  delete as_root_database(object)->roots;
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void root_database_class_init(gpointer klass, gpointer) {
  G_OBJECT_CLASS(klass)->finalize = root_database_finalize;
  G_TLS_DATABASE_CLASS(klass)->verify_chain = verify_chain;
}

GType root_database_type() {
  static const GType type = g_type_register_static_simple(
      G_TYPE_TLS_DATABASE, "LumoraProbeRootDatabase", sizeof(RootDatabaseClass), root_database_class_init,
      sizeof(RootDatabase), nullptr, static_cast<GTypeFlags>(0));
  return type;
}

// The PEM blocks of `pem`, BEGIN and END lines included.
std::vector<std::string_view> pem_blocks(std::string_view pem) {
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  std::vector<std::string_view> blocks;
  for (auto begin = pem.find(kBegin); begin != std::string_view::npos; begin = pem.find(kBegin, begin)) {
    const auto end = pem.find(kEnd, begin);
    if (end == std::string_view::npos) {
      blocks.push_back(pem.substr(begin));  // cut short: fails to decode below
      break;
    }
    blocks.push_back(pem.substr(begin, end + kEnd.size() - begin));
    begin = end;
  }
  return blocks;
}

std::optional<Root> decode_root(std::string_view block) {
  gnutls_x509_crt_t cert = nullptr;
  if (gnutls_x509_crt_init(&cert) != 0) return std::nullopt;
  const gnutls_datum_t datum{reinterpret_cast<unsigned char*>(const_cast<char*>(block.data())),
                             static_cast<unsigned>(block.size())};
  gnutls_datum_t der{}, subject{};
  std::optional<Root> root;
  if (gnutls_x509_crt_import(cert, &datum, GNUTLS_X509_FMT_PEM) == 0 &&
      gnutls_x509_crt_export2(cert, GNUTLS_X509_FMT_DER, &der) == 0 &&
      gnutls_x509_crt_get_raw_dn(cert, &subject) == 0) {
    root = Root{bytes_of(der), bytes_of(subject)};
  }
  gnutls_free(der.data);
  gnutls_free(subject.data);
  gnutls_x509_crt_deinit(cert);
  return root;
}

// Every certificate of `pem` as DER with its subject; nothing when there is
// none or a block does not decode. One at a time, so that decoding the
// public set never holds more than one certificate's structures.
std::optional<std::vector<Root>> decode_roots(std::string_view pem) {
  const std::vector<std::string_view> blocks = pem_blocks(pem);
  if (blocks.empty()) return std::nullopt;
  std::vector<Root> roots;
  roots.reserve(blocks.size());
  for (const std::string_view block : blocks) {
    auto root = decode_root(block);
    if (!root) return std::nullopt;
    roots.push_back(std::move(*root));
  }
  return roots;
}

}  // namespace

GTlsDatabase* new_root_database(std::string_view pem, int* count) {
  auto roots = decode_roots(pem);
  if (!roots) return nullptr;
  auto* database = static_cast<RootDatabase*>(g_object_new(root_database_type(), nullptr));
  *count = static_cast<int>(roots->size());
  database->roots = new std::vector<Root>(std::move(*roots));
  return G_TLS_DATABASE(database);
}

}  // namespace lumora::probe
