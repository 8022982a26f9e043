#include "window/bar_style.h"

#include <cmath>
#include <string>

#include "window/text_contrast.h"

namespace shell::backend::gtk {
namespace {

constexpr const char* kBarClass = "shell-bar";
constexpr const char* kStyleKey = "shell-bar-style";
// The theme's dim text is its text at 55 % opacity.
constexpr double kThemeDimming = 0.45;
// Well above the line: the thin strokes of small text never reach their
// full colour (drawn at 5:1, the core of a "%" showed 4.25:1).
constexpr double kBarTextContrast = kReadableContrast + 1.5;

// The display's one style of bars, made on the first bar.
struct BarStyle {
  GtkCssProvider* provider = gtk_css_provider_new();
  // A widget of our own that no window holds, to read the theme's colours from.
  GtkWidget* reader = GTK_WIDGET(g_object_ref_sink(gtk_label_new(nullptr)));
  guint pending = 0;

  ~BarStyle() {
    if (pending) g_source_remove(pending);
    g_object_unref(reader);
    g_object_unref(provider);
  }
};

Rgb theme_colour(GtkWidget* reader, const char* name, Rgb fallback) {
  GdkRGBA rgba;
  // Deprecated in later GTK versions, with no replacement for named colours.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const bool found = gtk_style_context_lookup_color(gtk_widget_get_style_context(reader), name, &rgba);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return found ? Rgb{rgba.red, rgba.green, rgba.blue} : fallback;
}

std::string css_colour(Rgb colour) {
  auto byte = [](double channel) { return std::to_string(static_cast<int>(std::lround(channel * 255))); };
  return "rgb(" + byte(colour.red) + "," + byte(colour.green) + "," + byte(colour.blue) + ")";
}

void load(BarStyle& style) {
  // GTK's default theme, light, when a theme names none of these.
  const Rgb background = theme_colour(style.reader, "theme_bg_color", {0.965, 0.961, 0.957});
  const Rgb text = theme_colour(style.reader, "theme_fg_color", {0.180, 0.204, 0.212});
  const Rgb error = theme_colour(style.reader, "error_color", {0.8, 0, 0});
  const Rgb dim = readable_colour(mix(text, background, kThemeDimming), text, background, kBarTextContrast);
  const Rgb failure = readable_colour(error, text, background, kBarTextContrast);
  const std::string css = std::string(".") + kBarClass + " { background-color: " + css_colour(background) +
                          "; color: " + css_colour(text) + "; }\n." + kBarClass +
                          " label.dim-label { opacity: 1; color: " + css_colour(dim) + "; }\n." + kBarClass +
                          " label.error { color: " + css_colour(failure) + "; }\n";
  gtk_css_provider_load_from_data(style.provider, css.c_str(), static_cast<gssize>(css.size()));
}

void on_theme_changed(GObject*, GParamSpec*, gpointer data) {
  auto* style = static_cast<BarStyle*>(data);
  if (style->pending) return;
  // Once the theme's own style has been reloaded, which may come after us.
  style->pending = g_idle_add(
      +[](gpointer data) {
        auto* style = static_cast<BarStyle*>(data);
        style->pending = 0;
        load(*style);
        return G_SOURCE_REMOVE;
      },
      style);
}

void delete_style(gpointer style) { delete static_cast<BarStyle*>(style); }

}  // namespace

void style_as_bar(GtkWidget* bar) {
  gtk_widget_add_css_class(bar, kBarClass);
  GdkDisplay* display = gtk_widget_get_display(bar);
  if (!display || g_object_get_data(G_OBJECT(display), kStyleKey)) return;
  auto* style = new BarStyle;
  g_object_set_data_full(G_OBJECT(display), kStyleKey, style, delete_style);
  load(*style);
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(style->provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GtkSettings* settings = gtk_settings_get_for_display(display);
  for (const char* signal : {"notify::gtk-theme-name", "notify::gtk-application-prefer-dark-theme"}) {
    g_signal_connect(settings, signal, G_CALLBACK(on_theme_changed), style);
  }
}

BarWidgets make_bar(BarEdge edge, const char* css_class, int spacing) {
  GtkWidget* revealer = gtk_revealer_new();
  gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_NONE);
  GtkWidget* frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  style_as_bar(frame);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, spacing);
  gtk_widget_add_css_class(row, css_class);
  for (auto set_margin : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom}) set_margin(row, 6);
  for (auto set_margin : {gtk_widget_set_margin_start, gtk_widget_set_margin_end}) set_margin(row, 12);
  if (edge == BarEdge::BelowPage) gtk_box_append(GTK_BOX(frame), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
  gtk_box_append(GTK_BOX(frame), row);
  if (edge == BarEdge::AbovePage) gtk_box_append(GTK_BOX(frame), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
  gtk_revealer_set_child(GTK_REVEALER(revealer), frame);
  gtk_widget_set_visible(revealer, FALSE);
  return {revealer, row};
}

}  // namespace shell::backend::gtk
