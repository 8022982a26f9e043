// Which cookie databases are damaged, on real SQLite files in a folder of
// the test's own, and how a damaged one is moved aside: every file kept,
// byte for byte, and nothing else touched.
#include "storage/cookie_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using shell::backend::gtk::is_damaged_database;
using shell::backend::gtk::set_aside_damaged_database;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void sql(sqlite3* db, const char* statement) {
  ASSERT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK);
}

// A database of a few dozen 1 KiB pages with rows in them.
void make_database(const fs::path& path, bool wal_left_open = false) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sql(db, "PRAGMA page_size=1024");
  if (wal_left_open) {
    sql(db, "PRAGMA journal_mode=WAL");
    sql(db, "PRAGMA wal_autocheckpoint=0");
  }
  sql(db, "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT)");
  sql(db,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
      "INSERT INTO moz_cookies (name, value) SELECT 'n' || i, printf('%.200c', 'v') FROM n");
  if (wal_left_open) {
    // As a crash leaves it: the rows only in the log, which stays.
    const fs::path copy = path.string() + ".copy";
    fs::copy_file(path, copy);
    fs::copy_file(path.string() + "-wal", copy.string() + "-wal");
    sqlite3_close(db);
    fs::rename(copy, path);
    fs::rename(copy.string() + "-wal", path.string() + "-wal");
    fs::remove(path.string() + "-shm");
    return;
  }
  sqlite3_close(db);
}

class CookieDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("cookie-database-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    db_ = folder_ / "cookies.sqlite";
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) found[entry.path().filename()] = read(entry.path());
    return found;
  }

  fs::path folder_, db_;
};

TEST_F(CookieDatabase, TellsDamagedFilesFromUsableOnes) {
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
    bool damaged;
  };
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, false},
      {"empty", [](const fs::path& p) { write(p, ""); }, false},
      {"whole", [](const fs::path& p) { make_database(p); }, false},
      {"whole, its rows still in a log", [](const fs::path& p) { make_database(p, true); }, false},
      {"whole, beside a log that is no log",
       [](const fs::path& p) {
         make_database(p);
         write(p.string() + "-wal", std::string(4096, '\x5a'));
       },
       false},
      {"not a database", [](const fs::path& p) { write(p, std::string(8192, 'x')); }, true},
      {"a right header over nothing",
       [](const fs::path& p) {
         make_database(p);
         auto bytes = read(p);
         write(p, bytes.substr(0, 100) + std::string(bytes.size() - 100, '\xa5'));
       },
       true},
      {"a page written over",
       [](const fs::path& p) {
         make_database(p);
         auto bytes = read(p);
         bytes.replace(2048, 64, std::string(64, '\xa5'));
         write(p, bytes);
       },
       true},
  };
  for (const auto& c : cases) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(db_.string() + suffix);
    c.make(db_);
    const auto before = files();
    EXPECT_EQ(is_damaged_database(db_), c.damaged) << c.name;
    if (c.damaged || std::string(c.name).find("log") == std::string::npos) continue;
    // A usable database is only read: its log is still there for the engine.
    EXPECT_TRUE(fs::exists(db_.string() + "-wal")) << c.name;
    EXPECT_EQ(files().at("cookies.sqlite-wal"), before.at("cookies.sqlite-wal")) << c.name;
  }
}

TEST_F(CookieDatabase, ADamagedDatabaseIsMovedAsideWithItsJournalsAndNothingIsLost) {
  write(db_, std::string(8192, 'x'));
  write(db_.string() + "-wal", std::string(4096, 'w'));
  write(db_.string() + "-shm", std::string(32768, 's'));
  write(folder_ / "storage", "the engine's other data");
  const auto before = files();

  ASSERT_TRUE(set_aside_damaged_database(db_));
  const auto after = files();
  EXPECT_FALSE(fs::exists(db_));
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.at("storage"), before.at("storage"));
  std::string base;
  for (const auto& [name, _] : after) {
    if (name.find(".damaged-") != std::string::npos && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos) {
      base = name;
    }
  }
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(after.at(base), before.at("cookies.sqlite"));
  EXPECT_EQ(after.at(base + "-wal"), before.at("cookies.sqlite-wal"));
  EXPECT_EQ(after.at(base + "-shm"), before.at("cookies.sqlite-shm"));

  // Damaged again within the same second: a name of its own, the first kept.
  write(db_, std::string(8192, 'y'));
  ASSERT_TRUE(set_aside_damaged_database(db_));
  EXPECT_EQ(files().size(), after.size() + 1);
  EXPECT_EQ(read(folder_ / base), before.at("cookies.sqlite"));
}

TEST_F(CookieDatabase, AUsableDatabaseStaysWhereItIs) {
  make_database(db_);
  const auto before = files();
  ASSERT_TRUE(set_aside_damaged_database(db_));
  EXPECT_EQ(files(), before);
}

}  // namespace
