// A GTlsDatabase that trusts a fixed set of root certificates and nothing
// else: no system store, no revocation lists. GIO's own file database reads
// its file again for every connection; this one reads its roots once, when
// a chain is first verified, keeps them as DER indexed by subject, and
// decodes for each verification only the roots that the peer's chain names.
// Any number of threads may verify at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <gio/gio.h>

namespace lumora::probe {

// A new database of the certificates in `pem`.
GTlsDatabase* new_root_database(std::string pem);

// A new database of the certificates in the program's own texts, which
// outlive it; texts that do not parse are fatal when they are first read.
GTlsDatabase* new_builtin_root_database(const std::string_view* texts, std::size_t count);

// How many roots `database` holds, reading them now if no chain has been
// verified yet; -1 when its text holds none or a block does not parse.
int root_count(GTlsDatabase* database);

}  // namespace lumora::probe
