/*
 * Hands a saved file to the desktop in one of two ways. open_saved_file launches the default
 * application for the file's URI. show_saved_file asks the file manager on the session bus to
 * select the file, and opens the containing folder instead when there is no bus, no file URI, or
 * the call fails. A heap-allocated FallbackFolder record carries the folder URI and a display
 * reference through the asynchronous call to on_shown, which releases both.
 */
#include "downloads/saved_files.h"

namespace shell::backend::gtk {
namespace {

// Past this the ShowItems call fails, and on_shown opens the folder instead.
constexpr int kFileManagerTimeoutMs = 5000;

void launch_default(const char* uri, GtkWidget* from) {
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(from));
  g_app_info_launch_default_for_uri_async(uri, G_APP_LAUNCH_CONTEXT(context), nullptr, nullptr, nullptr);
  g_object_unref(context);
}

// What the file manager's answer needs: the folder to open instead, on the
// same display.
struct FolderFallback {
  std::string folder_uri;
  GdkDisplay* display;  // strong
};

// Runs once with the ShowItems reply; on any error it launches the folder on the held display, and
// frees the record on both paths.
void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* fallback = static_cast<FolderFallback*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply) {
    g_variant_unref(reply);
  } else {
    g_error_free(error);
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(fallback->display);
    g_app_info_launch_default_for_uri_async(fallback->folder_uri.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
                                            nullptr, nullptr);
    g_object_unref(context);
  }
  g_object_unref(fallback->display);
  delete fallback;
}

// Empty when GLib cannot turn the path into a file URI, which callers treat as nothing to open.
std::string uri_of(const char* path) {
  gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

}  // namespace

void open_saved_file(const std::string& path, GtkWidget* from) {
  const std::string uri = uri_of(path.c_str());
  if (!uri.empty()) launch_default(uri.c_str(), from);
}

void show_saved_file(const std::string& path, GtkWidget* from) {
  const std::string uri = uri_of(path.c_str());
  gchar* folder = g_path_get_dirname(path.c_str());
  // The display is referenced so it stays valid until the reply, whatever happens to `from`; it is
  // released in on_shown or just below.
  auto* fallback = new FolderFallback{uri_of(folder), GDK_DISPLAY(g_object_ref(gtk_widget_get_display(from)))};
  g_free(folder);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus || uri.empty()) {
    if (bus) g_object_unref(bus);
    launch_default(fallback->folder_uri.c_str(), from);
    g_object_unref(fallback->display);
    delete fallback;
    return;
  }
  // ShowItems takes an array of URIs and a startup id, passed empty here.
  const gchar* uris[] = {uri.c_str(), nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, on_shown, fallback);
  g_object_unref(bus);
}

}  // namespace shell::backend::gtk
