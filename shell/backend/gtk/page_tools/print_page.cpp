#include "page_tools/print_page.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

namespace shell::backend::gtk {
namespace {

// Set from the request until its dialog is gone: a second dialog would ask
// for a second copy of what the user is choosing already.
bool dialog_open = false;

// The engine lays out the pages itself, so it can do these whatever the
// printer can.
constexpr auto kEngineCapabilities = static_cast<GtkPrintCapabilities>(
    GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
    GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP |
    GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT);

void print_with_choice(GtkPrintUnixDialog* dialog, WebKitPrintOperation* operation) {
  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);  // the printer's name among them
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(dialog));
  // The job outlives the dialog: the operation goes once it has finished
  // (a failure finishes it too).
  g_object_ref(operation);
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) {
                     g_object_unref(done);
                   }), nullptr);
  webkit_print_operation_print(operation);
}

void on_response(GtkDialog* dialog, int response, gpointer operation) {
  if (response == GTK_RESPONSE_OK) {
    print_with_choice(GTK_PRINT_UNIX_DIALOG(dialog), WEBKIT_PRINT_OPERATION(operation));
  }
  // Escape has GTK close the dialog itself right after this; destroying a
  // window twice is harmless while GTK holds it.
  gtk_window_destroy(GTK_WINDOW(dialog));
}

// Whatever ends the dialog (an answer, or its window closing under it)
// ends the request.
void on_dialog_gone(GtkWidget*, gpointer) { dialog_open = false; }

void open_dialog(WebKitPrintOperation* operation, WebKitWebView* view) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  GtkWindow* parent = GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
  auto* dialog = GTK_PRINT_UNIX_DIALOG(gtk_print_unix_dialog_new("Print", parent));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_print_unix_dialog_set_manual_capabilities(dialog, kEngineCapabilities);
  gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
  if (GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation)) {
    gtk_print_unix_dialog_set_settings(dialog, settings);
  }
  if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation)) {
    gtk_print_unix_dialog_set_page_setup(dialog, setup);
  }
  // The dialog holds the operation for as long as it is open.
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), g_object_ref(operation),
                        +[](gpointer held, GClosure*) { g_object_unref(held); }, static_cast<GConnectFlags>(0));
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_gone), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

gboolean open_dialog_for_view(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);  // a reference of its own
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  open_dialog(operation, view);
  g_object_unref(operation);
  g_object_unref(view);
  return G_SOURCE_REMOVE;
}

gboolean on_page_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer) {
  if (!dialog_open) {
    dialog_open = true;
    open_dialog(operation, view);
  }
  return TRUE;  // the engine shows no dialog of its own
}

}  // namespace

void print_page(WebKitWebView* view) {
  if (dialog_open) return;
  dialog_open = true;
  // Not from inside the key's handler: the dialog would take the focus
  // while the key's event is still being dispatched.
  g_idle_add(open_dialog_for_view, g_object_ref(view));
}

void print_when_page_asks(WebKitWebView* view) {
  g_signal_connect(view, "print", G_CALLBACK(on_page_print), nullptr);
}

}  // namespace shell::backend::gtk
