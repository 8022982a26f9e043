#include "navigation/new_windows.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>

#include "navigation/outside_links.h"
#include "navigation/popup_activation.h"
#include "window/window_chrome.h"
#include "window/window_frame.h"

namespace shell::backend::gtk {
namespace {

// Small enough for any sign-in form, large enough to show one.
constexpr int kMinWidth = 200;
constexpr int kMinHeight = 150;
// Of the opener's monitor: no page may cover the screen with a popup.
constexpr double kLargestShare = 0.9;
// When the page names no size (the engine then offers the opener's), and
// for a site window of a window that declares none.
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

// Related: the opener's web process and network session, so the site's
// cookies, window.opener and postMessage work. Its own content manager,
// with only what its role puts in: the bridge's scripts stay with the
// opener.
WebKitWebView* new_view_beside(WebKitWebView* opener) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                   webkit_web_view_get_settings(opener), "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  return view;
}

// Makes the window `view` is shown in, wires the view for its role, and
// shows it.
void show_in_window(WebKitWebView* view, ViewRole role, ViewServices& services,
                    const std::shared_ptr<WindowParts>& opener) {
  auto parts = make_window_parts();
  parts->opener = opener;
  parts->declared_width = opener->declared_width;
  parts->declared_height = opener->declared_height;
  parts->icon = opener->icon;
  services.wire(attach_view_state(view, role, services, parts));

  GtkWindow* window = GTK_WINDOW(parts->window);
  if (role == ViewRole::Popup) {
    int width = 0, height = 0;
    popup_size(view, GTK_WINDOW(opener->window), width, height);
    gtk_window_set_default_size(window, width, height);
    // Over its opener, and gone with it.
    gtk_window_set_transient_for(window, GTK_WINDOW(opener->window));
    gtk_window_set_destroy_with_parent(window, TRUE);
  } else {
    gtk_window_set_default_size(window, opener->declared_width > 0 ? opener->declared_width : kDefaultWidth,
                                opener->declared_height > 0 ? opener->declared_height : kDefaultHeight);
  }
  dress_opened_window(window, parts->icon, role == ViewRole::SiteWindow ? GTK_WINDOW(opener->window) : nullptr);
  frame_page(*parts, GTK_WIDGET(view));
  on_title(view, nullptr, nullptr);
  gtk_window_present(window);
}

// What a new view waits with until it is ready to show, on the view.
struct Opening {
  ViewServices& services;
  std::weak_ptr<WindowParts> opener;
  std::string opener_page;  // the address of the page that asked
  std::string target;       // what it asked for: a web address, or none yet
  bool link = false;        // a link's target="_blank", which cannot ask for a size
  bool from_popup = false;  // whose windows belong to its flow: popups too
  int offered_width = 0;    // the opener's window, which the engine offers
  int offered_height = 0;   // window.open when the page asks for nothing
  bool closed_before_shown = false;
  bool shown = false;
};
constexpr char kOpeningKey[] = "shell-opening";

// The engine gives every new view a frame before it is ready to show: a
// link's an empty one made 100 x 100, window.open's its opener's window at
// (0, 0) unless the page asked for a size or a place. A popup's new
// windows are popups: the next step of a sign-in often asks for just its
// opener's size, which could not be told from asking for nothing.
bool asked_size_or_place(WebKitWebView* view, const Opening& opening) {
  if (opening.link) return false;
  if (opening.from_popup) return true;
  GdkRectangle asked{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
  if (asked.width <= 0 || asked.height <= 0) return false;
  return asked.x != 0 || asked.y != 0 || asked.width != opening.offered_width ||
         asked.height != opening.offered_height;
}

void on_ready_to_show(WebKitWebView* view, gpointer data) {
  auto& opening = *static_cast<Opening*>(data);
  if (opening.shown) return;  // the engine may say so twice
  opening.shown = true;
  const auto opener = opening.opener.lock();
  // Its opener's window went meanwhile, or its page already closed it.
  if (opening.closed_before_shown || !opener || !opener->window) return drop_unshown(view);
  if (asked_size_or_place(view, opening)) return show_in_window(view, ViewRole::Popup, opening.services, opener);
  // window.open(url) to another site, which only a popup may show.
  const char* target = opening.target.c_str();
  if (kind_of(target, opening.services.origin) == AddressKind::Web &&
      !same_site(target, opening.opener_page.c_str())) {
    hand_to_desktop(target, opening.services.origin);
    return drop_unshown(view);
  }
  show_in_window(view, ViewRole::SiteWindow, opening.services, opener);
}

void on_close(WebKitWebView* view, gpointer) {
  if (GtkWindow* window = window_of(view)) {
    gtk_window_destroy(window);
  } else if (auto* opening = static_cast<Opening*>(g_object_get_data(G_OBJECT(view), kOpeningKey))) {
    opening->closed_before_shown = true;
  }
}

GtkWidget* on_create(WebKitWebView* opener_view, WebKitNavigationAction* action, gpointer data) {
  auto& opener = *static_cast<ViewState*>(data);
  const LocalOrigin& origin = opener.services.origin;
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const AddressKind kind = kind_of(target, origin);
  // Never the local origin; anything else once per press (popup_activation.h).
  // window.open answers null.
  if (kind == AddressKind::LocalScheme || !consume_activation(opener)) return nullptr;
  if (kind == AddressKind::OtherScheme) {
    // window.open("mailto:...") from a click is the user's wish as much
    // as a link is.
    if (webkit_navigation_action_is_user_gesture(action)) hand_to_desktop(target, origin);
    return nullptr;
  }
  // A web address, or the engine's (about:blank, or none: the opener writes it).
  WebKitWebView* view = new_view_beside(opener_view);
  GtkWidget* opener_window = opener.window ? opener.window->window : nullptr;
  auto* opening = new Opening{
      .services = opener.services,
      .opener = opener.window,
      .opener_page = opener.guard.committed().value_or(""),
      .target = kind == AddressKind::Web ? target : "",
      .link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
      .from_popup = opener.role == ViewRole::Popup,
      .offered_width = opener_window ? gtk_widget_get_width(opener_window) : 0,
      .offered_height = opener_window ? gtk_widget_get_height(opener_window) : 0,
  };
  g_object_set_data_full(G_OBJECT(view), kOpeningKey, opening, [](gpointer p) { delete static_cast<Opening*>(p); });
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), opening);
  g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
  return GTK_WIDGET(view);
}

}  // namespace

void open_new_windows_from(ViewState& opener) {
  // The engine would drop a window.open that follows an await, as a
  // sign-in button's often does; the presses decide instead.
  webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(opener.view), TRUE);
  track_activations(opener);
  g_signal_connect(opener.view, "create", G_CALLBACK(on_create), &opener);
}

void open_site_window(ViewState& opener, const char* uri) {
  if (!opener.window || !opener.window->window || !consume_activation(opener)) return;
  WebKitWebView* view = new_view_beside(opener.view);
  g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
  show_in_window(view, ViewRole::SiteWindow, opener.services, opener.window);
  view_state_of(view)->guard.load_shell_page(uri);
}

void follow_page_title(ViewState& state) {
  g_signal_connect(state.view, "notify::title", G_CALLBACK(on_title), nullptr);
  g_signal_connect(state.view, "notify::uri", G_CALLBACK(on_title), nullptr);
}

}  // namespace shell::backend::gtk
