// The zoom of remote pages, as a browser has it: steps in and out from
// 30 % to 300 %, one level for the whole site, kept between runs in the
// shell's store. The local pages always show at 100 %: they are laid out
// for the window, and a level chosen for the site must not leave them
// half off screen.
#pragma once

#include <webkit/webkit.h>

#include "platform.h"
#include "storage/state_store.h"
#include "page_tools/zoom_steps.h"

namespace shell::backend::gtk {

// UI thread only, like the store it keeps its level in.
class SiteZoom {
 public:
  // Starts from the level in `store`, or 100 %. Both must outlive the
  // views this follows.
  SiteZoom(StateStore& store, const LocalOrigin& origin);
  SiteZoom(const SiteZoom&) = delete;
  SiteZoom& operator=(const SiteZoom&) = delete;

  // Gives each page that `view` commits its level: the site's for a remote
  // page, 100 % for a built-in one.
  void follow(WebKitWebView* view);

  // One step in or out (or back to 100 % for 0) for the remote page shown
  // in `view`; the new level is stored and given to later pages too.
  void step(WebKitWebView* view, int direction);

  double level() const { return level_; }

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  StateStore& store_;
  const LocalOrigin& origin_;
  double level_;
};

}  // namespace shell::backend::gtk
