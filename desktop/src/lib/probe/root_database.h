// A GTlsDatabase that trusts a fixed set of root certificates and nothing
// else: no system store, no revocation lists. GIO's own file database reads
// its file again for every connection; this one checks its roots once, keeps
// them as DER indexed by subject, and decodes for each verification only
// the roots that the peer's chain names. Read-only once made, so any number
// of threads may verify at once.
#pragma once

#include <string_view>

#include <gio/gio.h>

namespace lumora::probe {

// A new database of the certificates in `pem`, and in `count` how many it
// holds; null when `pem` holds none or a block does not parse.
GTlsDatabase* new_root_database(std::string_view pem, int* count);

}  // namespace lumora::probe
