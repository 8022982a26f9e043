// Keeps pages from bringing a web view to the local origin.
//
// Only the shell may do that: a remote page that sent the window to the
// local pages could make them call their commands. So the guard judges
// every navigation, each redirect hop included, against the address last
// committed in the view, never against the view's address while a load is
// still provisional (during a server redirect the engine already reports the
// redirect's target there).
#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "platform.h"

namespace shell::backend::gtk {

class NavigationGuard {
 public:
  // A view that may show the local origin at all (a main window), or one
  // that never may (a popup).
  enum class LocalPages { AllowedWhenShellAsks, Never };

  NavigationGuard(const LocalOrigin& origin, LocalPages local_pages) : origin_(origin), local_pages_(local_pages) {}
  NavigationGuard(const NavigationGuard&) = delete;
  NavigationGuard& operator=(const NavigationGuard&) = delete;

  // Follows `view`'s commits. The guard must outlive the view's signals.
  void watch(WebKitWebView* view);

  // Every load of the shell's own choosing in the watched view (a start
  // page, a return after a crash or a failed load, a reload when the network
  // comes back, the core's loads): the first decision for exactly `uri` (not
  // a redirect to it) is then the shell's, so a local page may be shown.
  // Nothing else tells the guard of a load, and nothing else may load a
  // local page.
  void load_shell_page(const std::string& uri);

  // For a navigation action (main frame, frame or new window) of the view:
  // true when it must be refused. Records that the shell's own load has been
  // decided.
  bool refuses(WebKitNavigationAction* action, bool new_window);

  // The address of the page last committed in the view, if any.
  const std::optional<std::string>& committed() const { return committed_; }
  bool shows_local_page() const { return origin_.contains(committed_); }

  const LocalOrigin& origin() const { return origin_; }

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  const LocalOrigin& origin_;
  LocalPages local_pages_;
  WebKitWebView* view_ = nullptr;  // the watched view; it owns the guard
  std::string shell_load_;  // normalized; empty once decided
  std::optional<std::string> committed_;
};

}  // namespace shell::backend::gtk
