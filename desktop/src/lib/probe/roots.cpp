#include "roots.h"

#include <string>

#include "builtin_roots.h"
#include "root_database.h"
#include "shell/fatal.h"

namespace lumora::probe {

std::shared_ptr<const RootSet> RootSet::from_pem(std::string_view pem) {
  int size = 0;
  GTlsDatabase* database = new_root_database(pem, &size);
  if (database == nullptr) return nullptr;
  return std::shared_ptr<const RootSet>(new RootSet(database, size));
}

RootSet::~RootSet() { g_object_unref(database_); }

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
