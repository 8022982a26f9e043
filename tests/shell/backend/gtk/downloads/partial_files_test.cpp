// The partial files of downloads: held while written, swept once nobody
// holds them, and nothing but them ever swept.
#include "downloads/partial_files.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using shell::backend::gtk::PartialFiles;
using shell::backend::gtk::sweep_partial_files;

class PartialFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* made = g_dir_make_tmp("partial-files-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    folder_ = made;
    g_free(made);
  }
  void TearDown() override { fs::remove_all(folder_); }

  void write(const std::string& name, const std::string& text = "data") { std::ofstream(folder_ + "/" + name) << text; }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) found.insert(entry.path().filename());
    return found;
  }

  std::string folder_;
};

TEST_F(PartialFilesTest, LeftoversGoAndEverythingElseStays) {
  write(".report.pdf.part-a1B2c3", "");
  write(".report.pdf.part-a1B2c3.wkdownload");  // a crash mid-way
  write(".photo.jpg.part-Zz9Yy8");              // done by the engine, never moved
  write(".notes.txt.part-Q1w2E3.wkdownload");   // its partial already removed
  const std::set<std::string> others = {
      "report.pdf", "report.pdf.part", ".report.pdf.part", ".config", "movie.mkv.part-abcdef", ".x.part-abc",
      "linked",     "folder"};
  for (const auto& name : others) {
    if (name != "linked" && name != "folder") write(name);
  }
  fs::create_directory(folder_ + "/folder");
  fs::create_directory(folder_ + "/.dir.part-Folder");
  fs::create_symlink(folder_ + "/report.pdf", folder_ + "/linked");
  fs::create_symlink(folder_ + "/report.pdf", folder_ + "/.link.part-Symlnk");

  EXPECT_EQ(sweep_partial_files(folder_), 4);
  std::set<std::string> left = others;
  left.insert(".dir.part-Folder");
  left.insert(".link.part-Symlnk");
  EXPECT_EQ(names(), left);
  EXPECT_TRUE(fs::exists(folder_ + "/report.pdf"));
}

TEST_F(PartialFilesTest, WhatARunningDownloadHoldsStays) {
  int error = 0;
  PartialFiles held = PartialFiles::make(folder_, "report.pdf", error);
  ASSERT_TRUE(held) << error;
  const std::string partial = fs::path(held.path()).filename();
  EXPECT_TRUE(partial.starts_with(".report.pdf.part-")) << partial;

  // The engine makes its file beside it, and in the end moves it over ours.
  write(partial + ".wkdownload", "the whole file");
  EXPECT_EQ(sweep_partial_files(folder_), 0);
  held.hold_what_the_engine_wrote();
  ASSERT_EQ(std::rename((held.path() + ".wkdownload").c_str(), held.path().c_str()), 0);
  EXPECT_EQ(sweep_partial_files(folder_), 0);
  EXPECT_EQ(names(), std::set<std::string>{partial});

  // Too late to catch the engine's file under its own name: still held.
  PartialFiles late = PartialFiles::make(folder_, "late.bin", error);
  ASSERT_TRUE(late);
  write(fs::path(late.path()).filename().string() + ".wkdownload", "all of it");
  ASSERT_EQ(std::rename((late.path() + ".wkdownload").c_str(), late.path().c_str()), 0);
  late.hold_what_the_engine_wrote();
  EXPECT_EQ(sweep_partial_files(folder_), 0);

  // Once a download lets go (its process ended), its files are leftovers.
  held.release();
  late.release();
  EXPECT_EQ(sweep_partial_files(folder_), 2);
  EXPECT_EQ(names(), std::set<std::string>{});
}

TEST_F(PartialFilesTest, RemovingTakesBothFiles) {
  int error = 0;
  PartialFiles files = PartialFiles::make(folder_, "a.txt", error);
  ASSERT_TRUE(files);
  write(fs::path(files.path()).filename().string() + ".wkdownload");
  files.remove();
  EXPECT_FALSE(files);
  EXPECT_EQ(names(), std::set<std::string>{});
}

TEST_F(PartialFilesTest, AFolderThatCannotBeWrittenSaysWhy) {
  int error = 0;
  EXPECT_FALSE(PartialFiles::make(folder_ + "/missing", "a.txt", error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(sweep_partial_files(folder_ + "/missing"), 0);
}

}  // namespace
