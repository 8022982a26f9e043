/*
 * Resolves the GnuTLS chain-verification calls by name from the shared library at run time and
 * caches the outcome, so every later call returns the same table or the same null.
 */
#include "gnutls_library.h"

#include <dlfcn.h>

namespace lumora::probe {
namespace {

// The soname that GIO's TLS module links; stable since GnuTLS 3.3.
constexpr const char* kSoname = "libgnutls.so.30";

template <typename Function>
bool find(void* library, const char* name, Function& function) {
  // The symbol is cast to the pointer type of the field it fills; a missing symbol leaves that
  // field null and yields false.
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

const GnuTls* load() {
  // Never closed: the module keeps the library loaded for the process's life.
  void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  // Static, so the returned pointer stays valid for the process; load runs only from gnutls's
  // one-time initialization.
  static GnuTls calls{};
  const bool found = find(library, "gnutls_x509_crt_init", calls.crt_init) &&
                     find(library, "gnutls_x509_crt_import", calls.crt_import) &&
                     find(library, "gnutls_x509_crt_deinit", calls.crt_deinit) &&
                     find(library, "gnutls_x509_trust_list_init", calls.trust_list_init) &&
                     find(library, "gnutls_x509_trust_list_add_cas", calls.trust_list_add_cas) &&
                     find(library, "gnutls_x509_trust_list_verify_crt2", calls.trust_list_verify_crt2) &&
                     find(library, "gnutls_x509_trust_list_deinit", calls.trust_list_deinit);
  return found ? &calls : nullptr;
}

}  // namespace

const GnuTls* gnutls() {
  // Initialized once under the language's thread-safe static initialization; a failed load is
  // cached too and never retried.
  static const GnuTls* const calls = load();
  return calls;
}

}  // namespace lumora::probe
