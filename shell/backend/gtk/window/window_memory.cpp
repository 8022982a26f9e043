#include "window/window_memory.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace shell::backend::gtk {
namespace {

// Beyond any screen: a larger value was not written by the shell.
constexpr int kLargest = 1 << 15;

constexpr const char* kWidth = "width";
constexpr const char* kHeight = "height";
constexpr const char* kMaximized = "maximized";

std::string group_for(const std::string& label) { return "window-" + label; }

bool usable(const std::optional<int>& length) { return length && *length > 0 && *length <= kLargest; }

double fit(int remembered, std::optional<double> minimum, int screen) {
  double length = remembered;
  if (screen > 0) length = std::min(length, static_cast<double>(screen));
  // The minimum wins over the screen: the page is laid out for no less.
  return std::max(length, minimum.value_or(0));
}

struct Memory {
  StateStore& store;
  std::string group;
};

gboolean on_close_request(GtkWindow* window, gpointer data) {
  const auto* memory = static_cast<Memory*>(data);
  // The default size follows the user's resizing and keeps the size from
  // before a maximize.
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  // A write that fails leaves the last state on disk; nothing to tell.
  if (width > 0 && height > 0) {
    (void)memory->store.set_int(memory->group, kWidth, width);
    (void)memory->store.set_int(memory->group, kHeight, height);
  }
  (void)memory->store.set_bool(memory->group, kMaximized, gtk_window_is_maximized(window));
  return FALSE;  // closing goes on
}

void free_memory_record(gpointer data, GClosure*) { delete static_cast<Memory*>(data); }

}  // namespace

WindowConfig fit_remembered(const WindowConfig& config, const RememberedWindow& remembered, int screen_width,
                            int screen_height) {
  if (!config.resizable || !usable(remembered.width) || !usable(remembered.height) || !remembered.maximized) {
    return config;
  }
  WindowConfig opening = config;
  opening.width = fit(*remembered.width, config.min_width, screen_width);
  opening.height = fit(*remembered.height, config.min_height, screen_height);
  opening.maximized = *remembered.maximized;
  // Centring moves the window to fit its size; a maximized one has its place.
  opening.center = config.center && !opening.maximized;
  return opening;
}

WindowConfig recall_window(const StateStore& store, const WindowConfig& config) {
  const std::string group = group_for(config.label);
  const RememberedWindow remembered{
      .width = store.get_int(group, kWidth),
      .height = store.get_int(group, kHeight),
      .maximized = store.get_bool(group, kMaximized),
  };
  int screen_width = 0, screen_height = 0;
  GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
  if (auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0))) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    screen_width = area.width;
    screen_height = area.height;
    g_object_unref(monitor);
  }
  return fit_remembered(config, remembered, screen_width, screen_height);
}

void remember_window_on_close(GtkWindow* window, StateStore& store, const std::string& label) {
  g_signal_connect_data(window, "close-request", G_CALLBACK(on_close_request), new Memory{store, group_for(label)},
                        free_memory_record, GConnectFlags(0));
}

}  // namespace shell::backend::gtk
