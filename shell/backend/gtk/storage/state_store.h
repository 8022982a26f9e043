// The shell's own small store of state kept between runs (a zoom level, a
// window's size, a user's answers), beside the web view's browsing data: one
// key file in the application's private data folder.
//
// The file is read once, when the store is made. Each change writes the whole
// file again, as a new file (mode 0600) renamed over the old one, so a crash
// or a reader never meets half a file. A missing, unreadable or corrupt file
// is not an error: the store starts empty and the next change replaces it.
//
// UI thread only: the store takes no lock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell::backend::gtk {

class StateStore {
 public:
  // The store's file for an application: "shell-state.ini" in the folder
  // named `folder_name` under the user's data folder ($XDG_DATA_HOME), the
  // folder the web view's data lives in.
  static std::string file_for(const std::string& folder_name);

  // Reads `path` if it is there and whole; otherwise starts empty.
  explicit StateStore(std::string path);
  ~StateStore();
  StateStore(const StateStore&) = delete;
  StateStore& operator=(const StateStore&) = delete;

  // A value of `key` in `group`, or nothing when there is none or it does not
  // read as that type. Group and key names are the shell's own constants:
  // letters, digits, '-' and '_'.
  std::optional<double> get_double(std::string_view group, std::string_view key) const;
  std::optional<int> get_int(std::string_view group, std::string_view key) const;
  std::optional<bool> get_bool(std::string_view group, std::string_view key) const;
  std::optional<std::string> get_string(std::string_view group, std::string_view key) const;

  // Sets the value and writes the file. When the write fails the value is
  // still held (and goes to disk with the next write that succeeds); the
  // error names the file and the reason.
  Status set_double(std::string_view group, std::string_view key, double value);
  Status set_int(std::string_view group, std::string_view key, int value);
  Status set_bool(std::string_view group, std::string_view key, bool value);
  Status set_string(std::string_view group, std::string_view key, std::string_view value);

  const std::string& path() const { return path_; }

 private:
  struct KeyFile;
  Status write();

  std::string path_;
  std::unique_ptr<KeyFile> file_;
};

}  // namespace shell::backend::gtk
