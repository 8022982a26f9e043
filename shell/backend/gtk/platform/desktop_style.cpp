#include "platform/desktop_style.h"

#include <cstring>

namespace shell::backend::gtk {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
constexpr const char* kStyleKey = "shell-desktop-style";

// Held by the settings it follows the desktop for.
struct DesktopStyle {
  GtkSettings* settings = nullptr;  // the holder
  gboolean gtk_own = FALSE;         // settings.ini's value, before any of the desktop's
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  // A change came before the first read's answer, which is then older than it.
  bool changed_before_read = false;

  ~DesktopStyle() {
    // The answers still on their way see the cancellation and touch nothing.
    g_cancellable_cancel(cancellable);
    if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (bus) g_object_unref(bus);
    g_object_unref(cancellable);
  }
};

void apply(DesktopStyle& style, GVariant* value) {
  const auto scheme = color_scheme_in(value);
  if (!scheme) return;
  const auto dark = prefers_dark_for(*scheme, style.gtk_own);
  if (!dark) return;
  gboolean now = FALSE;
  g_object_get(style.settings, kPreferDark, &now, nullptr);
  // Setting it to what it is would still notify, and every bar would reload its style.
  if (static_cast<bool>(now) != *dark) g_object_set(style.settings, kPreferDark, static_cast<gboolean>(*dark), nullptr);
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                        gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* group = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &group, &key, &value);
  auto* style = static_cast<DesktopStyle*>(data);
  if (std::strcmp(group, kAppearance) == 0 && std::strcmp(key, kColorScheme) == 0) {
    style->changed_before_read = true;
    apply(*style, value);
  }
  g_variant_unref(value);
}

void on_read(GObject* bus, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (!reply) {
    // No portal, an older one without the key, or the style already gone:
    // GTK's settings stay as they are.
    g_error_free(error);
    return;
  }
  auto* style = static_cast<DesktopStyle*>(data);
  if (!style->changed_before_read) {
    GVariant* value = g_variant_get_child_value(reply, 0);
    apply(*style, value);
    g_variant_unref(value);
  }
  g_variant_unref(reply);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    g_error_free(error);  // no session bus, or the style already gone
    return;
  }
  auto* style = static_cast<DesktopStyle*>(data);
  style->bus = bus;
  // Changes first, then the value: a change between the two is not lost.
  style->subscription =
      g_dbus_connection_signal_subscribe(bus, kPortal, kSettingsInterface, "SettingChanged", kPortalPath, kAppearance,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, style, nullptr);
  // Read, which every version of the portal has (ReadOne came later).
  g_dbus_connection_call(bus, kPortal, kPortalPath, kSettingsInterface, "Read",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, style->cancellable, on_read, style);
}

void delete_style(gpointer style) { delete static_cast<DesktopStyle*>(style); }

}  // namespace

std::optional<std::uint32_t> color_scheme_in(GVariant* value) {
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* unwrapped = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = unwrapped;
  }
  std::optional<std::uint32_t> scheme;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(inner);
  g_variant_unref(inner);
  return scheme;
}

std::optional<bool> prefers_dark_for(std::uint32_t color_scheme, bool gtk_own) {
  switch (color_scheme) {
    case 0: return gtk_own;  // no preference
    case 1: return true;     // prefer dark
    case 2: return false;    // prefer light
    default: return std::nullopt;
  }
}

void follow_desktop_style(GtkSettings* settings) {
  if (!settings || g_object_get_data(G_OBJECT(settings), kStyleKey)) return;
  auto* style = new DesktopStyle;
  style->settings = settings;
  g_object_get(settings, kPreferDark, &style->gtk_own, nullptr);
  g_object_set_data_full(G_OBJECT(settings), kStyleKey, style, delete_style);
  g_bus_get(G_BUS_TYPE_SESSION, style->cancellable, on_bus, style);
}

}  // namespace shell::backend::gtk
