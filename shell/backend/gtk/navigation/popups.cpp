#include "navigation/popups.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "navigation/outside_links.h"
#include "navigation/popup_activation.h"
#include "page_tools/page_tools.h"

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
  auto* popup = static_cast<ViewState*>(data);
  // Its opener's window went meanwhile, or its page already closed it.
  if (popup->closed_before_shown || (popup->had_opener_window && !popup->opener_window)) {
    drop_unshown(view);
    return;
  }
  GtkWidget* window = gtk_window_new();
  int width = 0, height = 0;
  popup_size(view, popup->opener_window, width, height);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  if (popup->opener_window) {
    // Over its opener, and gone with it.
    gtk_window_set_transient_for(GTK_WINDOW(window), popup->opener_window);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
  }
  gtk_window_set_child(GTK_WINDOW(window), add_page_tools_to_popup(*popup, GTK_WINDOW(window)));
  on_title(view, nullptr, nullptr);
  gtk_window_present(GTK_WINDOW(window));
}

void on_close(WebKitWebView* view, gpointer data) {
  if (GtkWindow* window = window_of(view)) {
    gtk_window_destroy(window);
  } else {
    static_cast<ViewState*>(data)->closed_before_shown = true;
  }
}

GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data) {
  ViewServices& services = static_cast<ViewState*>(data)->services;
  const LocalOrigin& origin = services.origin;
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const AddressKind kind = kind_of(target, origin);
  // Never the local origin; anything else once per press (popup_activation.h).
  ViewState& opener_state = *static_cast<ViewState*>(data);
  // window.open answers null.
  if (kind == AddressKind::LocalScheme || !consume_activation(opener_state)) return nullptr;
  if (kind == AddressKind::OtherScheme) {
    // window.open("mailto:...") from a click is the user's wish as much
    // as a link is.
    if (webkit_navigation_action_is_user_gesture(action)) hand_to_desktop(target, origin);
    return nullptr;
  }
  // A web address, or the engine's (about:blank, or none: the opener writes it).
  // Related: the opener's process and session. Its own content manager,
  // with only what its role puts in (the paste and drop helper): the
  // bridge's scripts stay with the opener.
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                   webkit_web_view_get_settings(opener), "user-content-manager", manager, nullptr));
  g_object_unref(manager);

  ViewState& popup = attach_view_state(view, ViewRole::Popup, services);
  if ((popup.opener_window = window_of(opener))) {
    popup.had_opener_window = true;
    g_object_add_weak_pointer(G_OBJECT(popup.opener_window), reinterpret_cast<gpointer*>(&popup.opener_window));
  }
  services.wire(popup);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), &popup);
  g_signal_connect(view, "close", G_CALLBACK(on_close), &popup);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_title), nullptr);
  return GTK_WIDGET(view);
}

}  // namespace

void open_popups_from(ViewState& opener) {
  // The engine would drop a window.open that follows an await, as a
  // sign-in button's often does; the presses decide instead.
  webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(opener.view), TRUE);
  track_activations(opener);
  g_signal_connect(opener.view, "create", G_CALLBACK(on_create), &opener);
}

}  // namespace shell::backend::gtk
