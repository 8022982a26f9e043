// Hands a file the shell saved to the desktop: to the user's application
// for its type, or to the file manager with the file selected. Both return
// at once; a failure is shown to nobody (the user sees nothing open and can
// try the other way).
//
// UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace shell::backend::gtk {

// Opens `path` with the desktop's default application for it, launched on
// the display of `from`.
void open_saved_file(const std::string& path, GtkWidget* from);

// Asks the file manager (org.freedesktop.FileManager1 on the session bus)
// to show `path` selected in its folder; without one, opens the folder with
// the desktop's default handler.
void show_saved_file(const std::string& path, GtkWidget* from);

}  // namespace shell::backend::gtk
