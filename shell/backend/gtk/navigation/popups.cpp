#include "navigation/popups.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "navigation/navigation_guard.h"
#include "navigation/navigation_policy.h"
#include "navigation/outside_links.h"
#include "navigation/popup_activation.h"
#include "recovery/web_process.h"
#include "transfer/drop.h"
#include "transfer/page_transfer.h"
#include "transfer/paste.h"

namespace shell::backend::gtk {
namespace {

// Small enough for any sign-in form, large enough to show one.
constexpr int kMinWidth = 200;
constexpr int kMinHeight = 150;
// Of the opener's monitor: no page may cover the screen with a popup.
constexpr double kLargestShare = 0.9;
// When the page names no size (the engine then offers the opener's).
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// One popup's state, kept on its view and freed with it.
struct Popup {
  Popup(const LocalOrigin& origin, GtkWindow* opener_window)
      : guard(origin, NavigationGuard::LocalPages::Never), parent(opener_window), had_parent(opener_window != nullptr) {
    if (parent) g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&parent));
  }
  ~Popup() {
    if (parent) g_object_remove_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&parent));
  }
  Popup(const Popup&) = delete;
  Popup& operator=(const Popup&) = delete;

  NavigationGuard guard;
  GtkWindow* parent;  // the opener's window; null once it is gone
  bool had_parent;
  bool closed = false;  // the page closed it before it could be shown
};

void delete_popup(gpointer popup) { delete static_cast<Popup*>(popup); }

GdkMonitor* monitor_of(GtkWindow* window) {
  GdkDisplay* display = window ? gtk_widget_get_display(GTK_WIDGET(window)) : gdk_display_get_default();
  if (!display) return nullptr;
  GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
  if (surface) {
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface)) return monitor;
  }
  GListModel* monitors = gdk_display_get_monitors(display);
  auto* first = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
  if (first) g_object_unref(first);  // the display keeps it
  return first;
}

// What the page asked for (window.open's width and height), within bounds.
void popup_size(WebKitWebView* view, GtkWindow* parent, int& width, int& height) {
  GdkRectangle asked{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
  width = asked.width > 0 ? asked.width : kDefaultWidth;
  height = asked.height > 0 ? asked.height : kDefaultHeight;
  int largest_width = width, largest_height = height;
  if (GdkMonitor* monitor = monitor_of(parent)) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    largest_width = static_cast<int>(area.width * kLargestShare);
    largest_height = static_cast<int>(area.height * kLargestShare);
  }
  width = std::clamp(width, kMinWidth, std::max(kMinWidth, largest_width));
  height = std::clamp(height, kMinHeight, std::max(kMinHeight, largest_height));
}

GtkWindow* window_of(WebKitWebView* view) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  GtkWindow* window = window_of(view);
  if (!window) return;
  const char* title = webkit_web_view_get_title(view);
  if (!title || !*title) title = webkit_web_view_get_uri(view);  // until the page names itself
  gtk_window_set_title(window, title ? title : "");
}

// A view that will never be shown: nothing else owns it.
void drop_unshown(WebKitWebView* view) {
  g_object_ref_sink(view);
  g_object_unref(view);
}

void on_ready_to_show(WebKitWebView* view, gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  // Its opener's window went meanwhile, or its page already closed it.
  if (popup->closed || (popup->had_parent && !popup->parent)) {
    drop_unshown(view);
    return;
  }
  GtkWidget* window = gtk_window_new();
  int width = 0, height = 0;
  popup_size(view, popup->parent, width, height);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  if (popup->parent) {
    // Over its opener, and gone with it.
    gtk_window_set_transient_for(GTK_WINDOW(window), popup->parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
  }
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  on_title(view, nullptr, nullptr);
  gtk_window_present(GTK_WINDOW(window));
}

void on_close(WebKitWebView* view, gpointer data) {
  if (GtkWindow* window = window_of(view)) {
    gtk_window_destroy(window);
  } else {
    static_cast<Popup*>(data)->closed = true;
  }
}

GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data) {
  const auto& origin = *static_cast<const LocalOrigin*>(data);
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const AddressKind kind = kind_of(target, origin);
  // Never the local origin; anything else once per press (popup_activation.h).
  if (kind == AddressKind::LocalScheme || !consume_activation(opener)) return nullptr;  // window.open answers null
  if (kind == AddressKind::OtherScheme) {
    // window.open("mailto:...") from a click is the user's wish as much
    // as a link is.
    if (webkit_navigation_action_is_user_gesture(action)) hand_to_desktop(target, origin);
    return nullptr;
  }
  // A web address, or the engine's (about:blank, or none: the opener writes it).
  // Related: the opener's process and session. Its own content manager,
  // with only the paste and drop helper: the bridge's scripts stay with the
  // opener.
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  install_transfer_helper(manager);
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                   webkit_web_view_get_settings(opener), "user-content-manager", manager, nullptr));
  g_object_unref(manager);

  auto* popup = new Popup(origin, window_of(opener));
  g_object_set_data_full(G_OBJECT(view), "shell-popup", popup, delete_popup);
  popup->guard.watch(view);
  follow_navigation_policy(view, popup->guard);
  open_menu_links_outside(view, origin);
  open_popups_from(view, origin);
  close_when_web_process_ends(view);
  carry_pastes(view);
  carry_drops(view);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), popup);
  g_signal_connect(view, "close", G_CALLBACK(on_close), popup);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_title), nullptr);
  return GTK_WIDGET(view);
}

}  // namespace

void open_popups_from(WebKitWebView* opener, const LocalOrigin& origin) {
  // The engine would drop a window.open that follows an await, as a
  // sign-in button's often does; the presses decide instead.
  webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(opener), TRUE);
  track_activations(opener);
  g_signal_connect(opener, "create", G_CALLBACK(on_create), const_cast<LocalOrigin*>(&origin));
}

}  // namespace shell::backend::gtk
