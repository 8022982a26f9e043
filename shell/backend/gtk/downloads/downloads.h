// Where what the pages download is saved, and how. Each download goes into
// the user's download folder (created if missing; never the home folder
// itself) under the safe form of the name the site suggests (see
// download_names.h), numbered " (1)", " (2)", … when the name is taken,
// never over an existing file. The data goes to a hidden partial file in
// the same folder, renamed to its name only once complete, without
// replacing anything that appeared meanwhile; a failed or cancelled
// download leaves no file behind, nor does one the process ends in the
// middle of (abandon_all), and the partial files a crash or a kill left
// are swept at the next start (sweep_leftovers, partial_files.h). The
// window that started it lists it in its download bar.
//
// One per process, for every network session the shell makes. UI thread
// only; nothing here blocks but small file operations.
#pragma once

#include <webkit/webkit.h>

#include <set>
#include <string>

namespace shell::backend::gtk {

class Downloads {
 public:
  Downloads() = default;
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // Handles every download that `session`'s views start. This object must
  // outlive the session.
  void watch(WebKitNetworkSession* session);

  // Removes from the download folder, on a thread of its own, the partial
  // files that downloads cut short by a crash or a kill left there, and
  // none that a running download holds (partial_files.h). Returns at once.
  static void sweep_leftovers();

  // Cancels every download in flight and removes its partial files at
  // once, for a process that is about to end: nothing waits for the
  // engine, so the loop need not run again.
  void abandon_all();

 private:
  struct Job;
  static void on_started(WebKitNetworkSession*, WebKitDownload* download, gpointer self);

  // A free path for `name` in `folder`: not on disk and not reserved by a
  // download in flight. Empty when even numbering finds none.
  std::string reserve(const std::string& folder, const std::string& name);
  void release(const std::string& path) { reserved_.erase(path); }

  std::set<std::string> reserved_;  // final paths of the downloads in flight
  std::set<Job*> jobs_;             // in flight, each until its "finished"
};

}  // namespace shell::backend::gtk
