// Shows the notifications that sites send (only those the user let show
// them: the engine asks permissions.h first) through the desktop's
// notification service, as the application itself: its name, its
// identifier (the desktop entry) and its icon, sent through the
// application's GApplication. Clicking one brings the window that showed
// the page to the front and passes the click to the page, as the web's
// Notification "click" event; a notification the page closes is withdrawn.
//
// Without an application (no session bus) nothing can be shown: the page's
// notification is closed at once, as if the user had dismissed it.
//
// UI thread only.
#pragma once

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <map>
#include <string>

namespace shell::backend::gtk {

class DesktopNotifications {
 public:
  // `application` may be null; `icon_name` is the icon's name in the
  // desktop's theme (an installed app's identifier).
  DesktopNotifications(GApplication* application, std::string icon_name);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Shows `view`'s notifications. This object must outlive the view.
  void watch(WebKitWebView* view);

 private:
  struct Shown {
    WebKitNotification* notification;  // strong
    WebKitWebView* view;               // weak: the page may go first
  };
  static gboolean on_show(WebKitWebView* view, WebKitNotification* notification, gpointer self);
  static void on_closed(WebKitNotification* notification, gpointer self);
  static void on_clicked(GSimpleAction*, GVariant* id, gpointer self);
  void forget(const std::string& id);

  GApplication* application_;
  std::string icon_name_;
  std::map<std::string, Shown> shown_;  // by the id sent to the desktop
};

}  // namespace shell::backend::gtk
