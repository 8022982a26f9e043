/*
 * Passes the notifications of watched views to the desktop through the GApplication, keyed by an
 * id made from the engine's notification number. on_show sends one and records the engine's
 * notification, with a weak pointer to its view, in shown_. on_closed withdraws it, and
 * on_clicked, reached through the action the constructor registers, raises the view's window and
 * passes the click on. Each path ends in forget, which unhooks and drops the record; the
 * destructor does the same for what is left.
 */
#include "permissions/desktop_notifications.h"

#include <gtk/gtk.h>

namespace shell::backend::gtk {
namespace {

// An action of the application's own, so the desktop can name it in the
// notification and the click comes back to this process.
constexpr char kClickedAction[] = "shell-notification-clicked";

std::string id_of(WebKitNotification* notification) {
  return "site-" + std::to_string(webkit_notification_get_id(notification));
}

}  // namespace

DesktopNotifications::DesktopNotifications(GApplication* application, std::string icon_name)
    : application_(application ? G_APPLICATION(g_object_ref(application)) : nullptr),
      icon_name_(std::move(icon_name)) {
  if (!application_) return;
  // The action's parameter is the id set as the notification's target, so a click names the record
  // it is for.
  GSimpleAction* clicked = g_simple_action_new(kClickedAction, G_VARIANT_TYPE_STRING);
  g_signal_connect(clicked, "activate", G_CALLBACK(on_clicked), this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(clicked));
  // The action map keeps its own reference.
  g_object_unref(clicked);
}

DesktopNotifications::~DesktopNotifications() {
  for (auto& [id, shown] : shown_) {
    // Disconnecting and removing the weak pointer keeps a later close or view finalization from
    // reaching this freed object or its map.
    g_signal_handlers_disconnect_by_data(shown.notification, this);
    g_object_unref(shown.notification);
    if (shown.view) g_object_remove_weak_pointer(G_OBJECT(shown.view), reinterpret_cast<gpointer*>(&shown.view));
  }
  if (application_) {
    g_action_map_remove_action(G_ACTION_MAP(application_), kClickedAction);
    g_object_unref(application_);
  }
}

void DesktopNotifications::watch(WebKitWebView* view) {
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show), this);
}

gboolean DesktopNotifications::on_show(WebKitWebView* view, WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  if (!self->application_) {
    webkit_notification_close(notification);
    return TRUE;
  }
  const std::string id = id_of(notification);
  GNotification* message = g_notification_new(webkit_notification_get_title(notification));
  if (const char* body = webkit_notification_get_body(notification); body && *body) {
    g_notification_set_body(message, body);
  }
  GIcon* icon = g_themed_icon_new(self->icon_name_.c_str());
  g_notification_set_icon(message, icon);
  g_object_unref(icon);
  const std::string action = std::string("app.") + kClickedAction;
  g_notification_set_default_action_and_target_value(message, action.c_str(), g_variant_new_string(id.c_str()));
  g_application_send_notification(self->application_, id.c_str(), message);
  g_object_unref(message);

  // Forgetting first drops the old record's handler and reference before the entry is overwritten.
  self->forget(id);  // the same notification shown again replaces itself
  auto& shown = self->shown_[id];
  shown = Shown{WEBKIT_NOTIFICATION(g_object_ref(notification)), view};
  // Nodes of std::map do not move, so this address stays valid until forget removes it; GObject
  // sets it to null if the view is finalized first.
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&shown.view));
  g_signal_connect(notification, "closed", G_CALLBACK(on_closed), self);
  return TRUE;
}

void DesktopNotifications::on_closed(WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  const std::string id = id_of(notification);
  if (self->application_) g_application_withdraw_notification(self->application_, id.c_str());
  self->forget(id);
}

void DesktopNotifications::on_clicked(GSimpleAction*, GVariant* id, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  // An id no longer in shown_ is ignored.
  const auto found = self->shown_.find(g_variant_get_string(id, nullptr));
  if (found == self->shown_.end()) return;
  // With the view gone, the click is not passed on, but the record is still forgotten.
  if (WebKitWebView* view = found->second.view) {
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view)); root && GTK_IS_WINDOW(root)) {
      gtk_window_present(GTK_WINDOW(root));
    }
    webkit_notification_clicked(found->second.notification);
  }
  // The desktop takes a clicked notification away.
  const std::string key = found->first;
  // The key is copied first because forget erases the node that found->first lives in while still
  // using the id.
  self->forget(key);
}

void DesktopNotifications::forget(const std::string& id) {
  const auto found = shown_.find(id);
  if (found == shown_.end()) return;
  Shown& shown = found->second;
  g_signal_handlers_disconnect_by_data(shown.notification, this);
  if (shown.view) g_object_remove_weak_pointer(G_OBJECT(shown.view), reinterpret_cast<gpointer*>(&shown.view));
  g_object_unref(shown.notification);
  shown_.erase(found);
}

}  // namespace shell::backend::gtk
