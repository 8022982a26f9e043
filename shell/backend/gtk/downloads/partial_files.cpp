#include "downloads/partial_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include "downloads/download_names.h"

namespace shell::backend::gtk {
namespace {

// A sweep that locked a file we just made takes it away; beyond this many
// such losses in a row something else is wrong.
constexpr int kMakeAttempts = 8;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// `fd` still is the file named `path`, not one a sweep removed or another
// file moved over it.
bool still_named(int fd, const char* path) {
  struct stat opened {
  }, named{};
  return fstat(fd, &opened) == 0 && lstat(path, &named) == 0 && same_file(opened, named);
}

// A lock on the regular file `path`, or -1 when it is not there, not a
// regular file, or somebody holds it already.
int lock_file(const char* path) {
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

PartialFiles PartialFiles::make(const std::string& folder, const std::string& name, int& error) {
  for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
    std::string path = folder + "/" + partial_download_template(name);
    const int fd = g_mkstemp_full(path.data(), O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = errno;
      return {};
    }
    // Between making and locking, another instance's sweep may have taken
    // it: then it is no longer ours under that name; make another.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, path.c_str())) {
      PartialFiles files;
      files.path_ = std::move(path);
      files.partial_fd_ = fd;
      return files;
    }
    close(fd);
  }
  error = EAGAIN;
  return {};
}

PartialFiles::PartialFiles(PartialFiles&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      partial_fd_(std::exchange(other.partial_fd_, -1)),
      engine_fd_(std::exchange(other.engine_fd_, -1)) {}

PartialFiles& PartialFiles::operator=(PartialFiles&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::exchange(other.path_, {});
    partial_fd_ = std::exchange(other.partial_fd_, -1);
    engine_fd_ = std::exchange(other.engine_fd_, -1);
  }
  return *this;
}

void PartialFiles::hold_what_the_engine_wrote() {
  if (path_.empty()) return;
  if (engine_fd_ < 0) engine_fd_ = lock_file((path_ + std::string(kEngineSuffix)).c_str());
  // The engine's final move puts its file, held above if we were in time,
  // in place of ours; if we were not, hold the file now under the name.
  if (partial_fd_ >= 0 && !still_named(partial_fd_, path_.c_str())) {
    if (engine_fd_ >= 0 && still_named(engine_fd_, path_.c_str())) return;
    const int moved = lock_file(path_.c_str());
    if (moved >= 0) {
      close(partial_fd_);
      partial_fd_ = moved;
    }
  }
}

void PartialFiles::remove() {
  if (path_.empty()) return;
  unlink(path_.c_str());
  unlink((path_ + std::string(kEngineSuffix)).c_str());
  release();
}

void PartialFiles::release() {
  close_fd(partial_fd_);
  close_fd(engine_fd_);
  path_.clear();
}

int sweep_partial_files(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  // The partial file's name → the names of its group that are there.
  std::map<std::string, std::vector<std::string>> groups;
  while (const dirent* entry = readdir(dir)) {
    if (auto partial = partial_download_of(entry->d_name)) groups[*partial].push_back(entry->d_name);
  }
  closedir(dir);

  int removed = 0;
  for (const auto& [partial, names] : groups) {
    // Every file of the group locked by us, or the group is left alone.
    std::vector<std::pair<std::string, int>> locked;
    for (const auto& name : names) {
      const std::string path = folder + "/" + name;
      const int fd = lock_file(path.c_str());
      if (fd < 0) break;
      locked.emplace_back(path, fd);
    }
    const bool free = locked.size() == names.size();
    for (auto& [path, fd] : locked) {
      // Removed only while still the file we locked.
      if (free && still_named(fd, path.c_str()) && unlink(path.c_str()) == 0) ++removed;
      close(fd);
    }
  }
  return removed;
}

}  // namespace shell::backend::gtk
