/*
 * Makes a window's toplevel and lays its page out in one vertical box, between the bars already
 * listed above and below it; because the bars are only read here, every bar must be pushed before
 * frame_page runs.
 */
#include "window/window_frame.h"

namespace shell::backend::gtk {

std::shared_ptr<WindowParts> make_window_parts() {
  auto parts = std::make_shared<WindowParts>();
  parts->window = gtk_window_new();
  // The parts may outlive their toplevel: a download still holds them.
  g_object_add_weak_pointer(G_OBJECT(parts->window), reinterpret_cast<gpointer*>(&parts->window));
  return parts;
}

void frame_page(WindowParts& parts, GtkWidget* page) {
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  for (GtkWidget* bar : parts.bars_above_page) gtk_box_append(GTK_BOX(content), bar);
  // Only the page takes the spare height, so each bar keeps its natural size.
  gtk_widget_set_vexpand(page, TRUE);
  gtk_box_append(GTK_BOX(content), page);
  for (GtkWidget* bar : parts.bars_below_page) gtk_box_append(GTK_BOX(content), bar);
  gtk_window_set_child(GTK_WINDOW(parts.window), content);
}

}  // namespace shell::backend::gtk
