#include "storage/cookie_database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/system_errors.h"

namespace shell::backend::gtk {
namespace {

// The database and the files SQLite keeps beside it.
constexpr const char* kSuffixes[] = {"", "-wal", "-shm", "-journal"};

bool exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// How SQLite's journals begin, when they are journals.
constexpr unsigned char kJournalMagic[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr unsigned char kWalMagic[] = {0x37, 0x7f, 0x06, 0x82};
constexpr unsigned char kWalMagicBigEndian[] = {0x37, 0x7f, 0x06, 0x83};

template <std::size_t N>
bool begins_with(const std::string& path, const unsigned char (&magic)[N]) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return false;
  unsigned char head[N];
  const bool read = std::fread(head, 1, N, file) == N;
  std::fclose(file);
  return read && std::memcmp(head, magic, N) == 0;
}

// A path as the path of a "file:" URI: '%', '?' and '#' would end or change it.
std::string uri_escaped(const std::string& path) {
  std::string escaped;
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      escaped += code;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// The codes that say the file itself is bad, not that it is busy, locked
// or unreadable just now.
bool says_damaged(int code) {
  code &= 0xff;  // the primary code of an extended one
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// "<path>.damaged-20250131-154502", or with "-2", "-3", ... when a file of
// that name is already there.
std::string aside_name(const std::string& path) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + ".damaged-" + stamp;
  const auto taken = [](const std::string& name) {
    for (const char* suffix : kSuffixes) {
      if (exists(name + suffix)) return true;
    }
    return false;
  };
  std::string name = base;
  for (int n = 2; taken(name); ++n) name = base + "-" + std::to_string(n);
  return name;
}

}  // namespace

bool is_damaged_database(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || info.st_size == 0) return false;
  // A journal that SQLite would play back first: then open the database as
  // the engine will, so that a crash's half-done writes are not counted as
  // damage. Otherwise read the file alone, as on read-only media: nothing
  // then writes, checkpoints or deletes a journal that is no journal.
  const bool recovers = begins_with(path + "-journal", kJournalMagic) || begins_with(path + "-wal", kWalMagic) ||
                        begins_with(path + "-wal", kWalMagicBigEndian);
  const std::string name = recovers ? path : "file:" + uri_escaped(path) + "?immutable=1";
  const int flags = recovers ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  bool damaged = says_damaged(code);
  if (code == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 500);
    // Keep a write-ahead log at the close, as the engine's next open needs it.
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_stmt* check = nullptr;
    // A wrong header fails here already, as the schema is read.
    code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
    damaged = says_damaged(code);
    if (code == SQLITE_OK) {
      // One row "ok" when whole; otherwise one row per problem found.
      code = sqlite3_step(check);
      if (code == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        damaged = !text || std::strcmp(text, "ok") != 0;
      } else {
        damaged = says_damaged(code);
      }
    }
    sqlite3_finalize(check);
  }
  sqlite3_close(db);  // also when the open failed: it hands back a handle then too
  return damaged;
}

Status set_aside_damaged_database(const std::string& path) {
  if (!is_damaged_database(path)) return ok_status();
  const std::string aside = aside_name(path);
  // The database first: once it is gone, a journal left behind only
  // describes a file that is no longer there.
  for (const char* suffix : kSuffixes) {
    const std::string from = path + suffix;
    if (*suffix && !exists(from)) continue;
    if (std::rename(from.c_str(), (aside + suffix).c_str()) != 0) {
      return Error{failed_because("cannot move the damaged cookie database " + from + " aside", errno)};
    }
  }
  return ok_status();
}

}  // namespace shell::backend::gtk
