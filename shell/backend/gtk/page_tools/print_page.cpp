#include "page_tools/print_page.h"

#include <gtk/gtk.h>

namespace shell::backend::gtk {
namespace {

// The dialog runs a loop of its own: a second Ctrl+P would nest a second one.
bool dialog_open = false;

gboolean run_dialog(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);  // a reference of its own
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  g_object_unref(view);  // the operation holds it now
  const auto response = webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr);
  dialog_open = false;
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
    g_object_unref(operation);
    return G_SOURCE_REMOVE;
  }
  // The job outlives the dialog: the operation goes once it has finished
  // (or failed, which finishes it too).
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) {
                     g_object_unref(done);
                   }), nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

void print_page(WebKitWebView* view) {
  if (dialog_open) return;
  dialog_open = true;
  // Not from inside the key's handler: the dialog's loop would run within
  // the event's dispatch, where the dialog never gets painted.
  g_idle_add(run_dialog, g_object_ref(view));
}

}  // namespace shell::backend::gtk
