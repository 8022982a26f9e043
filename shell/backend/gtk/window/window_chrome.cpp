#include "window/window_chrome.h"

#include "window/x11_placement.h"

namespace shell::backend::gtk {
namespace {

// How far each new window of a cascade stands from the last.
constexpr int kCascadeStep = 32;

struct Dress {
  Icon icon;
  bool center;
  int width, height;
  GWeakRef cascade_from;  // a window to cascade from, or none
};

void set_icon(GdkSurface* surface, const Icon& icon) {
  if (icon.rgba.empty()) return;
  GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkTexture* texture = gdk_memory_texture_new(static_cast<int>(icon.width), static_cast<int>(icon.height),
                                               GDK_MEMORY_R8G8B8A8, bytes, icon.width * 4);
  GList* list = g_list_append(nullptr, texture);
  gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), list);
  g_list_free(list);
  g_object_unref(texture);
  g_bytes_unref(bytes);
}

void on_realize(GtkWidget* widget, gpointer data) {
  const auto* dress = static_cast<Dress*>(data);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  set_icon(surface, dress->icon);
  if (dress->center) center_on_x11(surface, dress->width, dress->height);
}

// Placed once it is mapped: only then has it its size.
void cascade(Dress* dress, GtkWidget* widget) {
  auto* from = static_cast<GtkWidget*>(g_weak_ref_get(&dress->cascade_from));
  if (!from) return;
  if (GdkSurface* opener = gtk_native_get_surface(GTK_NATIVE(from))) {
    cascade_on_x11(gtk_native_get_surface(GTK_NATIVE(widget)), opener, kCascadeStep);
  }
  g_weak_ref_set(&dress->cascade_from, nullptr);  // the first map only: the user may move it
  g_object_unref(from);
}

void on_map(GtkWidget* widget, gpointer data) {
  auto* dress = static_cast<Dress*>(data);
  // GTK rewrites the size hints when it maps; place the window once more.
  if (dress->center) center_on_x11(gtk_native_get_surface(GTK_NATIVE(widget)), dress->width, dress->height);
  cascade(dress, widget);
}

void free_dress(gpointer data, GClosure*) {
  auto* dress = static_cast<Dress*>(data);
  g_weak_ref_clear(&dress->cascade_from);
  delete dress;
}

void dress(GtkWindow* window, Dress* dress) {
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), dress);
  g_signal_connect_data(window, "map", G_CALLBACK(on_map), dress, free_dress, GConnectFlags(0));
}

}  // namespace

void apply_window_declaration(GtkWindow* window, GtkWidget* page, const WindowConfig& config) {
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
  // A minimum on the page holds on every toolkit version.
  gtk_widget_set_size_request(page, static_cast<int>(config.min_width.value_or(-1)),
                              static_cast<int>(config.min_height.value_or(-1)));
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  if (!config.visible) return;
  // Presenting asks the window manager for the focus; showing only maps.
  if (config.focus) {
    gtk_window_present(window);
  } else {
    gtk_widget_set_visible(GTK_WIDGET(window), TRUE);
  }
}

void dress_window(GtkWindow* window, const Icon& icon, bool center, int width, int height) {
  auto* parts = new Dress{icon, center, width, height, {}};
  g_weak_ref_init(&parts->cascade_from, nullptr);
  dress(window, parts);
}

void dress_opened_window(GtkWindow* window, const Icon& icon, GtkWindow* opener) {
  auto* parts = new Dress{icon, false, 0, 0, {}};
  g_weak_ref_init(&parts->cascade_from, opener);
  dress(window, parts);
}

void set_background(GtkWidget* window, WebKitWebView* view, const std::string& color) {
  GdkRGBA rgba;
  if (color.empty() || !gdk_rgba_parse(&rgba, color.c_str())) return;
  webkit_web_view_set_background_color(view, &rgba);
  GtkCssProvider* provider = gtk_css_provider_new();
  const std::string css = "window { background-color: " + color + "; }";
  gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()));
  // Deprecated in later GTK versions, but the only per-widget way in 4.8.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(provider);
}

}  // namespace shell::backend::gtk
