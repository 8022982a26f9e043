// The hidden files a download is written to until it is complete: the
// shell's ".NAME.part-XXXXXX" and the engine's ".wkdownload" beside it
// (download_names.h). The process that writes them holds a lock on them
// (flock) for as long as the download runs, so that a later start, or
// another instance (two can run without a session bus), can tell the files
// a crash or a kill left behind from those a running download still holds,
// and removes only the former.
#pragma once

#include <string>

namespace shell::backend::gtk {

// One download's partial files, locked while this object lives. UI thread
// only; only small file operations.
class PartialFiles {
 public:
  // Makes a new partial file for a download of `name` (a safe name) in
  // `folder` and locks it. Empty, with `error` set to the errno, when it
  // cannot.
  static PartialFiles make(const std::string& folder, const std::string& name, int& error);

  PartialFiles() = default;
  PartialFiles(PartialFiles&& other) noexcept;
  PartialFiles& operator=(PartialFiles&& other) noexcept;
  PartialFiles(const PartialFiles&) = delete;
  PartialFiles& operator=(const PartialFiles&) = delete;
  ~PartialFiles() { release(); }

  explicit operator bool() const { return !path_.empty(); }
  // The partial file: the download's destination as the engine sees it.
  const std::string& path() const { return path_; }

  // Locks the engine's file too once it exists, and whatever the engine's
  // final move leaves under the partial name: from then on those are what
  // a sweep must not take. Cheap to call again; call it as data arrives.
  void hold_what_the_engine_wrote();

  // Removes both files, then drops the locks.
  void remove();
  // Drops the locks, leaving the files (the partial one has been moved).
  void release();

 private:
  std::string path_;
  int partial_fd_ = -1;  // the partial file we made, then what the engine moved over it
  int engine_fd_ = -1;   // the engine's file, once it is there
};

// Removes from `folder` every group of partial files (a ".NAME.part-XXXXXX"
// and its ".wkdownload") that no process holds, and nothing else: no other
// name, no link, no folder. Blocking file operations: call it off the UI
// thread. Returns how many files it removed.
int sweep_partial_files(const std::string& folder);

}  // namespace shell::backend::gtk
