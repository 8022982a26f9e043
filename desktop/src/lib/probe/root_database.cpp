#include "root_database.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gnutls/x509.h>

#include "certificate_names.h"
#include "shell/fatal.h"

namespace lumora::probe {
namespace {

// A root as DER, with its subject name (raw DER) to find it by. Decoding
// all of them into GnuTLS's structures would keep megabytes for the life of
// the process; a handshake decodes just the one or two its chain names.
struct Root {
  std::string der;
  std::string subject;
};

std::optional<std::vector<Root>> decode_roots(const std::vector<std::string_view>& pem);

// The roots, read from their PEM text the first time they are needed: a
// program that never completes a TLS handshake never reads them.
struct RootStore {
  std::string owned;                  // the text, when the store keeps a copy
  std::vector<std::string_view> pem;  // into `owned`, or into static text
  bool fatal_if_unreadable = false;   // text built into the program
  std::once_flag once;
  std::optional<std::vector<Root>> roots;

  // Nothing when the text holds no certificate or a block does not parse.
  const std::optional<std::vector<Root>>& read() {
    std::call_once(once, [this] {
      roots = decode_roots(pem);
      if (!roots && fatal_if_unreadable) shell::fatal("the built-in root certificates do not parse");
    });
    return roots;
  }
};

struct RootDatabase {
  GTlsDatabase parent;
  RootStore* store;  // set once, before the database is shared
};

struct RootDatabaseClass {
  GTlsDatabaseClass parent;
};

GType root_database_type();
RootDatabase* as_root_database(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, root_database_type(), RootDatabase);
}

gnutls_datum_t datum_of(const std::string& bytes) {
  return {reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())), static_cast<unsigned>(bytes.size())};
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

// The peer's chain as it sent it, leaf first, as DER.
std::vector<std::string> chain_der(GTlsCertificate* chain) {
  std::vector<std::string> ders;
  for (GTlsCertificate* cert = chain; cert != nullptr; cert = g_tls_certificate_get_issuer(cert)) {
    GByteArray* der = nullptr;
    g_object_get(cert, "certificate", &der, nullptr);
    ders.emplace_back(der ? reinterpret_cast<const char*>(der->data) : "", der ? der->len : 0);
    if (der != nullptr) g_byte_array_unref(der);
  }
  return ders;
}

// `ders` decoded by GnuTLS; empty when one does not decode.
std::vector<gnutls_x509_crt_t> decode_chain(const std::vector<std::string>& ders) {
  std::vector<gnutls_x509_crt_t> certs;
  for (const std::string& der : ders) {
    gnutls_x509_crt_t decoded = nullptr;
    bool ok = gnutls_x509_crt_init(&decoded) == 0;
    if (ok) {
      certs.push_back(decoded);
      const gnutls_datum_t datum = datum_of(der);
      ok = gnutls_x509_crt_import(decoded, &datum, GNUTLS_X509_FMT_DER) == 0;
    }
    if (!ok) {
      for (gnutls_x509_crt_t one : certs) gnutls_x509_crt_deinit(one);
      return {};
    }
  }
  return certs;
}

// A trust list of the roots that issued any certificate of the chain; null
// when none did.
gnutls_x509_trust_list_t anchors_for(const std::vector<Root>& roots, const std::vector<std::string>& chain) {
  gnutls_x509_trust_list_t trust = nullptr;
  std::vector<bool> added(roots.size(), false);
  for (const std::string& der : chain) {
    const auto names = certificate_names(der);
    if (!names) continue;
    for (std::size_t i = 0; i < roots.size(); ++i) {
      if (added[i] || roots[i].subject != names->issuer) continue;
      gnutls_x509_crt_t root = nullptr;
      const gnutls_datum_t root_der = datum_of(roots[i].der);
      if (gnutls_x509_crt_init(&root) != 0) continue;
      if (gnutls_x509_crt_import(root, &root_der, GNUTLS_X509_FMT_DER) != 0 ||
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

// Whether the leaf names `host` in its subjectAltName, as browsers require
// since the common name stopped counting: an address in an iPAddress entry,
// a name only where dNSName entries exist, which GnuTLS has then matched it
// against (without them GnuTLS would take the common name instead).
bool alt_names_name(std::string_view leaf, const std::string& host) {
  const auto names = subject_alt_names(leaf);
  if (!names) return false;
  GInetAddress* address = g_inet_address_new_from_string(host.c_str());
  if (address == nullptr) return !names->dns.empty();
  const std::string_view bytes(reinterpret_cast<const char*>(g_inet_address_to_bytes(address)),
                               g_inet_address_get_native_size(address));
  bool found = false;
  for (const std::string_view ip : names->ips) found = found || ip == bytes;
  g_object_unref(address);
  return found;
}

GTlsCertificateFlags verify_chain(GTlsDatabase* self, GTlsCertificate* chain, const gchar* purpose,
                                  GSocketConnectable* identity, GTlsInteraction*,
                                  GTlsDatabaseVerifyFlags, GCancellable*, GError**) {
  const std::vector<std::string> ders = chain_der(chain);
  const std::vector<gnutls_x509_crt_t> certs = decode_chain(ders);
  const auto name = identity ? identity_name(identity) : std::nullopt;
  const auto& roots = as_root_database(self)->store->read();
  gnutls_x509_trust_list_t trust = certs.empty() || !roots ? nullptr : anchors_for(*roots, ders);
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
  if (status != 0) return flags_of(status);
  return alt_names_name(ders.front(), *name) ? static_cast<GTlsCertificateFlags>(0) : G_TLS_CERTIFICATE_BAD_IDENTITY;
}

void root_database_finalize(GObject* object) {
  delete as_root_database(object)->store;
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

// The DER of one PEM block's Base64 text; nothing when the text holds
// anything but Base64 and line breaks, which GLib's decoder would skip.
std::optional<std::string> base64_body(std::string_view text) {
  std::string base64;
  for (const char c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
    if (!g_ascii_isalnum(c) && c != '+' && c != '/' && c != '=') return std::nullopt;
    base64 += c;
  }
  if (base64.empty() || base64.size() % 4 != 0) return std::nullopt;
  gsize size = 0;
  guchar* bytes = g_base64_decode(base64.c_str(), &size);
  std::string der(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  return der;
}

// Every certificate of the texts as DER with its subject; nothing when
// there is none, or a block is cut short or does not hold a certificate.
std::optional<std::vector<Root>> decode_roots(const std::vector<std::string_view>& texts) {
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  std::vector<Root> roots;
  for (const std::string_view pem : texts) {
    for (auto begin = pem.find(kBegin); begin != std::string_view::npos; begin = pem.find(kBegin, begin)) {
      begin += kBegin.size();
      const auto end = pem.find(kEnd, begin);
      if (end == std::string_view::npos) return std::nullopt;
      auto der = base64_body(pem.substr(begin, end - begin));
      const auto names = der ? certificate_names(*der) : std::nullopt;
      if (!names) return std::nullopt;
      std::string subject(names->subject);
      roots.push_back(Root{std::move(*der), std::move(subject)});
      begin = end;
    }
  }
  if (roots.empty()) return std::nullopt;
  return roots;
}

GTlsDatabase* database_for(RootStore* store) {
  auto* database = static_cast<RootDatabase*>(g_object_new(root_database_type(), nullptr));
  database->store = store;
  return G_TLS_DATABASE(database);
}

}  // namespace

GTlsDatabase* new_root_database(std::string pem) {
  auto* store = new RootStore;
  store->owned = std::move(pem);
  store->pem = {store->owned};
  return database_for(store);
}

GTlsDatabase* new_builtin_root_database(const std::string_view* texts, std::size_t count) {
  auto* store = new RootStore;
  store->pem.assign(texts, texts + count);
  store->fatal_if_unreadable = true;
  return database_for(store);
}

int root_count(GTlsDatabase* database) {
  const auto& roots = as_root_database(database)->store->read();
  return roots ? static_cast<int>(roots->size()) : -1;
}

}  // namespace lumora::probe
