#include "page_tools/page_tools.h"

#include <memory>

#include "page_tools/find_bar.h"
#include "page_tools/page_keys.h"

namespace shell::backend::gtk {

void add_page_tools(ViewState& main) {
  main.window->find_bar = std::make_unique<FindBar>(main.view, main.services.origin);
  add_page_keys(GTK_WINDOW(main.window->window), main.view, main.services.origin, *main.window->find_bar);
}

GtkWidget* add_page_tools_to_popup(ViewState& popup, GtkWindow* window) {
  popup.find_bar = std::make_unique<FindBar>(popup.view, popup.services.origin);
  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(page), popup.find_bar->widget());
  gtk_widget_set_vexpand(GTK_WIDGET(popup.view), TRUE);
  gtk_box_append(GTK_BOX(page), GTK_WIDGET(popup.view));
  add_page_keys(window, popup.view, popup.services.origin, *popup.find_bar);
  return page;
}

}  // namespace shell::backend::gtk
