#include "roots.h"

#include "builtin_roots.h"
#include "root_database.h"

namespace lumora::probe {

std::shared_ptr<const RootSet> RootSet::from_pem(std::string_view pem) {
  GTlsDatabase* database = new_root_database(std::string(pem));
  if (root_count(database) < 0) {
    g_object_unref(database);
    return nullptr;
  }
  return std::shared_ptr<const RootSet>(new RootSet(database));
}

RootSet::~RootSet() { g_object_unref(database_); }

int RootSet::size() const { return root_count(database_); }

Roots builtin_roots() {
  // Never destroyed: connections still in flight at exit may use it.
  static const Roots* const instance = new Roots(
      new RootSet(new_builtin_root_database(kBuiltinRootPem, kBuiltinRootPemCount)));
  return *instance;
}

}  // namespace lumora::probe
