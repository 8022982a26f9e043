#include "root_database.h"

#include <gnutls/x509.h>

#include <optional>
#include <string>

#include <vector>

namespace lumora::probe {
namespace {

struct RootDatabase {
  GTlsDatabase parent;
  gnutls_x509_trust_list_t trust;  // written once, before the database is shared
};

struct RootDatabaseClass {
  GTlsDatabaseClass parent;
};

GType root_database_type();
RootDatabase* as_root_database(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, root_database_type(), RootDatabase);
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

GTlsCertificateFlags verify_chain(GTlsDatabase* self, GTlsCertificate* chain, const gchar* purpose,
                                  GSocketConnectable* identity, GTlsInteraction*,
                                  GTlsDatabaseVerifyFlags, GCancellable*, GError**) {
  // The peer's chain as it sent it, leaf first.
  std::vector<gnutls_x509_crt_t> certs;
  bool parsed = true;
  for (GTlsCertificate* cert = chain; cert != nullptr && parsed; cert = g_tls_certificate_get_issuer(cert)) {
    GByteArray* der = nullptr;
    g_object_get(cert, "certificate", &der, nullptr);
    gnutls_x509_crt_t parsed_cert = nullptr;
    parsed = der != nullptr && gnutls_x509_crt_init(&parsed_cert) == 0;
    if (parsed) {
      const gnutls_datum_t datum{der->data, der->len};
      parsed = gnutls_x509_crt_import(parsed_cert, &datum, GNUTLS_X509_FMT_DER) == 0;
      certs.push_back(parsed_cert);
    }
    if (der != nullptr) g_byte_array_unref(der);
  }

  const auto name = identity ? identity_name(identity) : std::nullopt;
  unsigned status = GNUTLS_CERT_INVALID;
  if (parsed && !certs.empty() && name) {
    gnutls_typed_vdata_st checks[2] = {
        {GNUTLS_DT_DNS_HOSTNAME, reinterpret_cast<unsigned char*>(const_cast<char*>(name->c_str())), 0},
        {GNUTLS_DT_KEY_PURPOSE_OID, reinterpret_cast<unsigned char*>(const_cast<char*>(purpose)), 0},
    };
    if (gnutls_x509_trust_list_verify_crt2(as_root_database(self)->trust, certs.data(),
                                           static_cast<unsigned>(certs.size()), checks, 2, 0,
                                           &status, nullptr) != 0) {
      status = GNUTLS_CERT_INVALID;
    }
  }
  for (gnutls_x509_crt_t cert : certs) gnutls_x509_crt_deinit(cert);
  return status == 0 ? static_cast<GTlsCertificateFlags>(0) : flags_of(status);
}

void root_database_finalize(GObject* object) {
  gnutls_x509_trust_list_deinit(as_root_database(object)->trust, 1);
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

}  // namespace

GTlsDatabase* new_root_database(std::string_view pem, int* count) {
  gnutls_x509_trust_list_t trust = nullptr;
  if (gnutls_x509_trust_list_init(&trust, 0) != 0) return nullptr;
  const gnutls_datum_t datum{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                             static_cast<unsigned>(pem.size())};
  const int added = gnutls_x509_trust_list_add_trust_mem(trust, &datum, nullptr, GNUTLS_X509_FMT_PEM, 0, 0);
  if (added <= 0) {
    gnutls_x509_trust_list_deinit(trust, 1);
    return nullptr;
  }
  auto* database = static_cast<RootDatabase*>(g_object_new(root_database_type(), nullptr));
  database->trust = trust;
  *count = added;
  return G_TLS_DATABASE(database);
}

}  // namespace lumora::probe
