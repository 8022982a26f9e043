// An unread count on the desktop's launcher icon, read from the title of the
// page a main window shows: "(3) Inbox" or "[12] Chat" (unread_count.h).
// Docks and task bars (KDE's, Ubuntu's dock, Plank) take it from the
// com.canonical.Unity.LauncherEntry signal on the session bus.
//
// The page gets no call of its own for this: a message handler would open a
// way into the program to every frame of the site, third-party ones included.
#pragma once

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <optional>
#include <string>

#include "view/view_state.h"

namespace shell::backend::gtk {

// UI thread only.
class LauncherCount {
 public:
  // `identifier` is the application's, the name of its desktop entry; the
  // count goes to application://IDENTIFIER.desktop over `application`'s
  // session bus. Without one (a null `application`) nothing is shown.
  LauncherCount(GApplication* application, const std::string& identifier);
  ~LauncherCount();
  LauncherCount(const LauncherCount&) = delete;
  LauncherCount& operator=(const LauncherCount&) = delete;

  // Shows the count in the title of the view's page while it has one, and
  // clears it when the title loses it or the view shows a local page.
  void follow(ViewState& state);

 private:
  static void on_title(WebKitWebView* view, GParamSpec*, gpointer state);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer state);
  static void update(ViewState& state);
  void show(std::optional<std::int64_t> count);

  std::string app_uri_;
  GDBusConnection* bus_;  // null without a session bus
  std::optional<std::int64_t> shown_;  // what the launcher was last told
};

}  // namespace shell::backend::gtk
