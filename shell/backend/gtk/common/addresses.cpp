#include "common/addresses.h"

#include <glib.h>

#include <string_view>

namespace shell::backend::gtk {

AddressKind kind_of(const char* uri, const LocalOrigin& origin) {
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;  // interned, lower case
  if (!scheme) return AddressKind::Engine;
  const std::string_view name(scheme);
  if (name == "http" || name == "https") return AddressKind::Web;
  if (name == origin.scheme) return AddressKind::LocalScheme;
  for (const std::string_view engine : {"about", "data", "blob", "javascript", "file"}) {
    if (name == engine) return AddressKind::Engine;
  }
  return AddressKind::OtherScheme;
}

}  // namespace shell::backend::gtk
