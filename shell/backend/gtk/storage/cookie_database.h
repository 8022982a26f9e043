// A cookie database that SQLite cannot use as one. Opened as it is, the
// engine runs on but keeps no cookie again (it only warns on stderr), so
// every sign-in is lost at the next start. The shell checks the file before
// the engine opens it and, when it is damaged, moves it aside with its
// journal files and lets the engine start a fresh one. Nothing is deleted:
// the damaged files stay beside it, renamed with the date, for a person to
// look at or recover.
#pragma once

#include <string>

#include "shell/result.h"

namespace shell::backend::gtk {

// Whether `path` can be used: missing and empty files can (SQLite makes a
// database of them); a file that is not a database, or one that SQLite's
// quick check finds damaged, cannot. A file that cannot be checked now (it is
// locked, or cannot be read) is left to the engine.
bool is_damaged_database(const std::string& path);

// When `path` is damaged, renames it and its journal files ("-wal", "-shm",
// "-journal") to "<path>.damaged-<date>-<time>" with the same suffixes, so
// that SQLite still finds the journal of the moved file. The error names the file that
// could not be moved and why.
Status set_aside_damaged_database(const std::string& path);

}  // namespace shell::backend::gtk
