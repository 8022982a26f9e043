#include "downloads/downloads.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "downloads/download_bar.h"
#include "downloads/download_names.h"
#include "downloads/download_window.h"
#include "downloads/partial_files.h"
#include "common/shell_text.h"
#include "common/system_errors.h"

namespace shell::backend::gtk {
namespace {

// Beyond this many copies of one name something else is wrong.
constexpr unsigned kMaxNumber = 9999;

std::string in_folder(const std::string& folder, const std::string& name) { return folder + "/" + name; }

bool taken(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Renames without ever replacing `to`; EEXIST when it is there. Falls back
// to link and unlink where the file system has no such rename.
int rename_without_replacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

// The engine reports a body that ends short of its Content-Length as
// complete; so does libsoup. A decoded body has no such length to meet.
bool cut_short(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (!response) return false;
  const guint64 expected = webkit_uri_response_get_content_length(response);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (expected == 0 || (headers && soup_message_headers_get_one(headers, "Content-Encoding"))) return false;
  return webkit_download_get_received_data_length(download) < expected;
}

std::string download_folder() {
  return download_folder_for(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

std::string reason_of(const GError* error) {
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    // Translators: why a download failed, after "Failed: ".
    return shell_text("cancelled");
  }
  return error->message;
}

}  // namespace

struct Downloads::Job {
  Job(Downloads* downloads, WebKitDownload* started)
      : owner(downloads), download(WEBKIT_DOWNLOAD(g_object_ref(started))) {}

  Downloads* owner;
  WebKitDownload* download;  // strong, until it has finished
  DownloadWindow window;  // where it is shown
  std::weak_ptr<DownloadBar::Entry> entry;
  std::string folder;
  std::string name;        // the safe name
  std::string final_path;  // reserved in owner->reserved_ while set
  PartialFiles partial;    // the hidden files the data goes to, locked
  std::string failure;     // why it failed, once it has

  void fail(const std::string& reason) {
    if (failure.empty()) failure = reason;
  }

  // The complete file to its name, or to the next free number if something
  // else took the name meanwhile. Returns the error number, or 0.
  int move_into_place() {
    std::string target = final_path;
    unsigned n = 0;
    while (true) {
      const int error = rename_without_replacing(partial.path(), target);
      if (error == 0) {
        partial.release();
        owner->release(final_path);
        final_path = target;
        return 0;
      }
      if (error != EEXIST) return error;
      do {
        if (++n > kMaxNumber) return EEXIST;
        target = in_folder(folder, numbered_download_name(name, n));
      } while (owner->reserved_.contains(target));
    }
  }

  // Stops the download before any data is written; `on_failed` follows.
  gboolean refuse(const std::string& reason) {
    fail(reason);
    webkit_download_cancel(download);
    return TRUE;
  }

  static gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer data) {
    auto* job = static_cast<Job*>(data);
    job->folder = download_folder();
    job->name = safe_download_name(suggested ? suggested : "");
    // 0755, as the desktop makes it: it is the user's, but not a secret.
    const bool has_folder = g_mkdir_with_parents(job->folder.c_str(), 0755) == 0;
    const int folder_error = errno;
    if (has_folder) job->final_path = job->owner->reserve(job->folder, job->name);
    if (auto* bar = job->window.bar()) {
      const std::string shown = job->final_path.empty() ? job->name : job->final_path.substr(job->folder.size() + 1);
      job->entry = bar->add(shown, [download] { webkit_download_cancel(download); });
    }
    if (!has_folder) {
      // Translators: why a download failed, after "Failed: "; %1$s is a folder. The system's reason follows.
      const std::string what = fill_in(shell_text("cannot make the folder %1$s"), {job->folder});
      return job->refuse(failed_because(what, folder_error));
    }
    if (job->final_path.empty()) {
      // Translators: why a download failed, after "Failed: "; %1$s is the file's name.
      return job->refuse(fill_in(shell_text("too many files named %1$s"), {job->name}));
    }
    int error = 0;
    job->partial = PartialFiles::make(job->folder, job->name, error);
    if (!job->partial) {
      // Translators: why a download failed, after "Failed: "; %1$s is a folder. The system's reason follows.
      return job->refuse(failed_because(fill_in(shell_text("cannot write in %1$s"), {job->folder}), error));
    }
    // The partial file is ours, made above so that no one else can take
    // its name; the engine writes over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, job->partial.path().c_str());
    return TRUE;
  }

  static void on_received_data(WebKitDownload* download, guint64, gpointer data) {
    auto* job = static_cast<Job*>(data);
    job->partial.hold_what_the_engine_wrote();
    if (auto entry = job->entry.lock()) {
      entry->progress(webkit_download_get_estimated_progress(download),
                      webkit_download_get_received_data_length(download));
    }
  }

  static void on_failed(WebKitDownload*, GError* error, gpointer data) {
    static_cast<Job*>(data)->fail(reason_of(error));
  }

  // The engine's last word on a download, after "failed" when it failed.
  static void on_finished(WebKitDownload* download, gpointer data) {
    std::unique_ptr<Job> job(static_cast<Job*>(data));
    g_signal_handlers_disconnect_by_data(download, job.get());
    job->owner->jobs_.erase(job.get());
    // Translators: why a download failed, after "Failed: ".
    if (job->failure.empty() && !job->partial) job->fail(shell_text("nothing was saved"));
    if (job->failure.empty() && cut_short(download)) {
      // Translators: why a download failed, after "Failed: ".
      job->fail(shell_text("the connection ended before the whole file came"));
    }
    if (job->failure.empty()) {
      if (const int error = job->move_into_place(); error != 0) {
        // Translators: why a download failed, after "Failed: "; %1$s is the file. The system's reason follows.
        job->fail(failed_because(fill_in(shell_text("cannot save %1$s"), {job->final_path}), error));
      }
    }
    auto entry = job->entry.lock();
    if (!job->failure.empty()) {
      job->partial.remove();
      if (entry) entry->failed(job->failure);
    } else if (entry) {
      entry->finished(job->final_path);
    }
    if (!job->final_path.empty()) job->owner->release(job->final_path);
    g_object_unref(job->download);
  }
};

void Downloads::watch(WebKitNetworkSession* session) {
  g_signal_connect(session, "download-started", G_CALLBACK(on_started), this);
}

void Downloads::on_started(WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
  auto* job = new Job(static_cast<Downloads*>(self), download);
  job->window = DownloadWindow::of_new_download(webkit_download_get_web_view(download));
  job->owner->jobs_.insert(job);
  g_signal_connect(download, "decide-destination", G_CALLBACK(Job::on_decide_destination), job);
  g_signal_connect(download, "received-data", G_CALLBACK(Job::on_received_data), job);
  g_signal_connect(download, "failed", G_CALLBACK(Job::on_failed), job);
  g_signal_connect(download, "finished", G_CALLBACK(Job::on_finished), job);
}

void Downloads::sweep_leftovers() {
  // GLib guards its user folders with a lock of its own.
  std::thread([] { sweep_partial_files(download_folder()); }).detach();
}

void Downloads::abandon_all() {
  // The engine's answer to the cancel would come on a loop that has
  // stopped: the files go now, and the jobs with the process.
  const std::set<Job*> in_flight = jobs_;
  for (Job* job : in_flight) {
    if (!jobs_.contains(job)) continue;  // a cancel that finished another at once
    job->partial.remove();
    webkit_download_cancel(job->download);
  }
}

std::string Downloads::reserve(const std::string& folder, const std::string& name) {
  for (unsigned n = 0; n <= kMaxNumber; ++n) {
    std::string path = in_folder(folder, numbered_download_name(name, n));
    if (reserved_.contains(path) || taken(path)) continue;
    reserved_.insert(path);
    return path;
  }
  return {};
}

}  // namespace shell::backend::gtk
