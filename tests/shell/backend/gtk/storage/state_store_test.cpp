#include "storage/state_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using shell::backend::gtk::StateStore;

class StateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("state-store-test-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = (folder_ / "shell-state.ini").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path folder_;
  std::string path_;
};

TEST_F(StateStoreTest, ValuesComeBackInTheNextRun) {
  {
    StateStore store(path_);
    ASSERT_TRUE(store.set_double("zoom", "level", 1.25));
    ASSERT_TRUE(store.set_int("window", "width", -1200));
    ASSERT_TRUE(store.set_bool("window", "maximized", true));
    ASSERT_TRUE(store.set_string("permissions", "https_example", "granted = yes [really]"));
  }
  const StateStore store(path_);
  EXPECT_EQ(store.get_double("zoom", "level"), 1.25);
  EXPECT_EQ(store.get_int("window", "width"), -1200);
  EXPECT_EQ(store.get_bool("window", "maximized"), true);
  EXPECT_EQ(store.get_string("permissions", "https_example"), "granted = yes [really]");
  // What is not there, and what is there as another type, reads as nothing.
  EXPECT_EQ(store.get_double("zoom", "other"), std::nullopt);
  EXPECT_EQ(store.get_double("nowhere", "level"), std::nullopt);
  EXPECT_EQ(store.get_int("permissions", "https_example"), std::nullopt);
  EXPECT_EQ(store.get_bool("zoom", "level"), std::nullopt);
}

TEST_F(StateStoreTest, AMissingFileIsAnEmptyStore) {
  const StateStore store(path_);
  EXPECT_EQ(store.get_string("any", "key"), std::nullopt);
  EXPECT_FALSE(fs::exists(path_)) << "reading alone writes nothing";
}

TEST_F(StateStoreTest, AWriteReplacesTheFileAndNeverChangesTheOldOne) {
  StateStore store(path_);
  ASSERT_TRUE(store.set_double("zoom", "level", 1.5));
  const std::string before = read(path_);
  // A second name for the file as it is now: written in place, it would change.
  const fs::path witness = folder_ / "witness";
  fs::create_hard_link(path_, witness);
  ASSERT_TRUE(store.set_double("zoom", "level", 2.0));
  EXPECT_EQ(read(witness), before);
  EXPECT_NE(read(path_), before);
  EXPECT_EQ(StateStore(path_).get_double("zoom", "level"), 2.0);
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"shell-state.ini", "witness"}));
}

TEST_F(StateStoreTest, ACorruptFileIsIgnoredAndReplacedAtTheNextWrite) {
  const std::string corrupt[] = {
      std::string("\0\1\2 not a key file at all", 26),
      "[zoom\nlevel=3.0\n",              // a group header cut short
      "level=3.0\n[zoom]\n",             // a key before any group
      "[zoom]\nlevel=\xff\xfe\n",        // not UTF-8
  };
  for (const auto& text : corrupt) {
    write(path_, text);
    StateStore store(path_);
    EXPECT_EQ(store.get_double("zoom", "level"), std::nullopt) << text;
    ASSERT_TRUE(store.set_int("window", "width", 900)) << text;
    const StateStore again(path_);
    EXPECT_EQ(again.get_int("window", "width"), 900) << text;
    EXPECT_EQ(again.get_double("zoom", "level"), std::nullopt) << text;
  }
}

TEST_F(StateStoreTest, TheFileIsTheUsersAlone) {
  // Even over a file that others could read, and under a lax umask.
  write(path_, "[zoom]\nlevel=1.1\n");
  fs::permissions(path_, fs::perms::all);
  const mode_t old_mask = ::umask(0);
  StateStore store(path_);
  const auto status = store.set_double("zoom", "level", 0.9);
  ::umask(old_mask);
  ASSERT_TRUE(status);
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(StateStoreTest, AFailedWriteIsAnErrorThatNamesTheFile) {
  const std::string inside_a_file = (folder_ / "not-a-folder" / "shell-state.ini").string();
  write(folder_ / "not-a-folder", "");
  StateStore store(inside_a_file);
  const auto status = store.set_bool("window", "maximized", false);
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message.find(inside_a_file), std::string::npos) << status.error().message;
  EXPECT_EQ(store.get_bool("window", "maximized"), false) << "the value is still held";
}

TEST(StateStoreFile, LivesInTheApplicationsDataFolder) {
  ::setenv("XDG_DATA_HOME", "/tmp/state-store-test-data", 1);
  EXPECT_EQ(StateStore::file_for("org.example.app"), "/tmp/state-store-test-data/org.example.app/shell-state.ini");
}

}  // namespace
