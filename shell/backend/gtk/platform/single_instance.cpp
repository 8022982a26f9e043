#include "platform/single_instance.h"

namespace shell::backend::gtk {

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& identifier) {
  std::unique_ptr<SingleInstance> instance(new SingleInstance);
  if (!g_application_id_is_valid(identifier.c_str())) return instance;
  // Without a session bus GIO would register the application as a local
  // one, which never finds another and has no object path, and GTK's
  // accessibility then names its objects after that missing path.
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_error_free(error);
    return instance;
  }
  g_object_unref(bus);  // GIO keeps it for the application
  GtkApplication* application = gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
    // The bus refused the name in some other way: better to run on our own
    // than not at all.
    g_error_free(error);
    g_object_unref(application);
    return instance;
  }
  if (g_application_get_is_remote(G_APPLICATION(application))) {
    // The request carries the launcher's startup id, if any, which lets the
    // first instance take the focus under focus-stealing prevention.
    g_application_activate(G_APPLICATION(application));
    // It is only queued: send it before this process ends.
    if (GDBusConnection* connection = g_application_get_dbus_connection(G_APPLICATION(application))) {
      g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    }
    instance->another_took_over_ = true;
    // Not released: GIO warns when a registered application is finalized,
    // and this process is about to end anyway.
    return instance;
  }
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), instance.get());
  instance->application_ = application;
  return instance;
}

SingleInstance::~SingleInstance() {
  if (application_) g_object_unref(application_);
}

void SingleInstance::adopt(GtkWindow* window) {
  if (application_) gtk_window_set_application(window, application_);
}

GApplication* SingleInstance::application() const { return application_ ? G_APPLICATION(application_) : nullptr; }

// Another start asked for us.
void SingleInstance::on_activate(GApplication* application, gpointer) {
  if (GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(application))) {
    gtk_window_present(window);
  }
}

}  // namespace shell::backend::gtk
