#include "roots.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "builtin_roots.h"
#include "shell/fatal.h"

namespace lumora::probe {
namespace {

RootStore make_store() {
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return nullptr;
  return RootStore(store, X509_STORE_free);
}

// Adds every certificate of `pem` to `store`; false when there is none or a
// block does not parse.
bool add_pem(X509_STORE* store, std::string_view pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return false;
  int added = 0;
  for (;;) {
    X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (cert == nullptr) break;
    const int ok = X509_STORE_add_cert(store, cert);
    X509_free(cert);
    if (!ok) return false;
    ++added;
  }
  // The loop ends at the first read that finds no further block; anything
  // but "no start line" means a damaged block rather than the end.
  const unsigned long error = ERR_peek_last_error();
  const bool clean_end = ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
  ERR_clear_error();
  return added > 0 && clean_end;
}

}  // namespace

RootStore builtin_roots() {
  // Never destroyed: connections still in flight at exit may hold it.
  static const RootStore* const instance = [] {
    RootStore store = make_store();
    if (!store) shell::fatal("cannot create the root certificate store");
    for (std::size_t i = 0; i < kBuiltinRootPemCount; ++i) {
      if (!add_pem(store.get(), kBuiltinRootPem[i])) {
        shell::fatal("a built-in root certificate does not parse");
      }
    }
    return new RootStore(std::move(store));
  }();
  return *instance;
}

RootStore roots_from_pem(std::string_view pem) {
  RootStore store = make_store();
  if (!store || !add_pem(store.get(), pem)) return nullptr;
  return store;
}

int certificate_count(const RootStore& store) {
  if (!store) return 0;
  int count = 0;
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store.get());
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    if (X509_OBJECT_get_type(sk_X509_OBJECT_value(objects, i)) == X509_LU_X509) ++count;
  }
  return count;
}

}  // namespace lumora::probe
