// The bar under a window's page that lists the window's downloads: each
// one's name and progress, then "Open" and "Show in folder", or why it
// failed. It takes room of its own below the page, so it never covers the
// page's content, and it is hidden while it lists nothing or after the user
// closed it (until the next download starts or one ends).
//
// UI thread only. The bar and its entries live as long as the window's
// state; a download that outlives the window keeps a weak handle to its
// entry and simply stops reporting.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell::backend::gtk {

class DownloadBar {
 public:
  // One download's row in the bar.
  class Entry {
   public:
    Entry(DownloadBar& bar, const std::string& name, std::function<void()> cancel);
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // `fraction` of the whole (0 to 1) and the bytes received so far.
    void progress(double fraction, guint64 received);
    // Saved as `path`; offers to open it and to show it in its folder.
    void finished(const std::string& path);
    // Ended without a file; `reason` says why, in a few words.
    void failed(const std::string& reason);

    bool ended() const { return ended_; }
    GtkWidget* row() const { return row_; }

   private:
    DownloadBar& bar_;
    GtkWidget* row_;
    GtkWidget* name_;
    GtkWidget* status_;
    GtkWidget* progress_;
    GtkWidget* cancel_;
    GtkWidget* open_;
    GtkWidget* show_;
    std::function<void()> cancel_download_;
    std::string path_;
    int shown_percent_ = -1;
    bool ended_ = false;
  };

  // Makes the bar, hidden; the window's parts (view/view_state.h) hold it.
  DownloadBar();
  DownloadBar(const DownloadBar&) = delete;
  DownloadBar& operator=(const DownloadBar&) = delete;

  // The widget to place under the page; owned by whatever it is put in.
  GtkWidget* widget() const { return revealer_; }

  // A new entry for a download saved as `name`, shown at once; `cancel`
  // stops the download.
  std::shared_ptr<Entry> add(const std::string& name, std::function<void()> cancel);

 private:
  friend class Entry;
  void entry_ended();
  void dismiss();
  void show(bool shown);
  static void on_close(GtkButton*, gpointer self);

  GtkWidget* revealer_;
  GtkWidget* entries_;
  std::vector<std::shared_ptr<Entry>> list_;  // oldest first
};

}  // namespace shell::backend::gtk
