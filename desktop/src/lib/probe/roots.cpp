#include "roots.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <string>

#include "builtin_roots.h"
#include "shell/fatal.h"

namespace lumora::probe {
namespace {

// Appends every certificate of `pem` to `certs`; false when there is none
// or a block does not parse.
bool add_pem(STACK_OF(X509)* certs, std::string_view pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return false;
  int added = 0;
  ERR_clear_error();
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    if (sk_X509_push(certs, cert) == 0) {
      X509_free(cert);
      return false;
    }
    ++added;
  }
  // Reading stops at the first read that finds no further block; anything
  // but "no start line" means a damaged block rather than the end.
  const bool clean_end = ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE;
  ERR_clear_error();
  return added > 0 && clean_end;
}

}  // namespace

std::shared_ptr<const RootSet> RootSet::from_pem(std::string_view pem) {
  STACK_OF(X509)* certs = sk_X509_new_null();
  if (certs == nullptr) return nullptr;
  if (!add_pem(certs, pem)) {
    sk_X509_pop_free(certs, X509_free);
    return nullptr;
  }
  return std::shared_ptr<const RootSet>(new RootSet(certs));
}

RootSet::~RootSet() { sk_X509_pop_free(certs_, X509_free); }

int RootSet::size() const { return sk_X509_num(certs_); }

Roots builtin_roots() {
  // Never destroyed: connections still in flight at exit may use it.
  static const Roots* const instance = [] {
    std::string pem;
    for (std::size_t i = 0; i < kBuiltinRootPemCount; ++i) {
      pem += kBuiltinRootPem[i];
      pem += '\n';
    }
    auto roots = RootSet::from_pem(pem);
    if (!roots || roots->size() < static_cast<int>(kBuiltinRootPemCount)) {
      shell::fatal("the built-in root certificates do not parse");
    }
    return new Roots(std::move(roots));
  }();
  return *instance;
}

}  // namespace lumora::probe
