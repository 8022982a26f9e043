// Which window shows a download: the one whose page started it, noted when
// it starts (by the time its destination is decided, a window that closed
// itself has left the download without a view). A download from a window
// that has gone by then is shown in the window that opened it; so is one
// that a new window's first load turned into, and that window, which never
// showed a page, closes, as a browser closes it.
//
// UI thread only.
#pragma once

#include <webkit/webkit.h>

#include <memory>

#include "view/view_state.h"

namespace shell::backend::gtk {

class DownloadBar;

class DownloadWindow {
 public:
  DownloadWindow() = default;
  // For a download that `view` has just started: closes the view's window
  // when the download is all its first load became.
  static DownloadWindow of_new_download(WebKitWebView* view);

  // The bar to show the download in now, or nullptr when neither window is
  // left.
  DownloadBar* bar() const;

 private:
  DownloadWindow(std::weak_ptr<WindowParts> started_in, std::weak_ptr<WindowParts> opener)
      : started_in_(std::move(started_in)), opener_(std::move(opener)) {}

  std::weak_ptr<WindowParts> started_in_, opener_;
};

}  // namespace shell::backend::gtk
