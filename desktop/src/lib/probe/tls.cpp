#include "tls.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace lumora::probe {
namespace {

bool is_ip_literal(const std::string& name) {
  ASN1_OCTET_STRING* address = a2i_IPADDRESS(name.c_str());
  ASN1_OCTET_STRING_free(address);
  return address != nullptr;
}

CURLcode on_ssl_context(CURL*, void* context, void* data) {
  auto* peers = static_cast<TlsPeers*>(data);
  if (peers->next >= peers->names.size() || !peers->roots) return CURLE_SSL_CERTPROBLEM;
  const std::string& name = peers->names[peers->next++];
  X509_STORE* store = peers->roots->store();
  auto* ctx = static_cast<SSL_CTX*>(context);
  if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
  // curl reads no CA file or folder for this context (none is set) and
  // keeps no store of its own (its cache is off), so this store is its only
  // trust. After this callback curl 7.88 still sets its verify flags on the
  // store (trusted first); that write, like every handshake, happens on the
  // I/O thread alone.
  SSL_CTX_set1_cert_store(ctx, store);

  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
  // subjectAltName only, as browsers have done since the common name
  // stopped counting; a wildcard stands for a whole label or nothing.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // An address is matched against iPAddress entries alone: a dNSName that
  // reads like an address does not stand for it.
  const int set = is_ip_literal(name) ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str())
                                      : X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
  return set == 1 ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

}  // namespace

CURLcode check_tls_peers(CURL* easy, TlsPeers* peers) {
  CURLcode result = curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, on_ssl_context);
  if (result == CURLE_OK) result = curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, peers);
  return result;
}

}  // namespace lumora::probe
