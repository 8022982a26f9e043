/*
 * Puts key handlers on a window. In the capture phase, F11 (and Ctrl+W for the windows that get
 * it) are taken before the page. In the bubble phase, find and print are taken only when the page
 * and the find bar's entry left the key alone. Each handler asks key_action for its own moment and
 * acts only on its own actions. The bubble handler's view, origin and find bar travel in a heap
 * record that is freed with its signal closure.
 */
#include "page_tools/page_keys.h"

#include "page_tools/full_screen.h"
#include "page_tools/key_table.h"
#include "page_tools/print_page.h"
#include "common/shown_page.h"

namespace shell::backend::gtk {
namespace {

// Holds references, so the origin and the find bar must outlive the controller that carries this
// record.
struct PageKeys {
  WebKitWebView* view;
  const LocalOrigin& origin;
  FindBar& find;
};

gboolean on_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto& keys = *static_cast<PageKeys*>(data);
  const auto action = key_action(keyval, state, KeyMoment::AfterPage);
  if (!action) return FALSE;
  switch (*action) {
    case KeyAction::Find:
      keys.find.open();
      return TRUE;
    case KeyAction::FindNext:
      keys.find.next();
      return TRUE;
    case KeyAction::FindPrevious:
      keys.find.previous();
      return TRUE;
    case KeyAction::Print:
      // The key is taken even over a local page, where nothing opens, so the key goes no further.
      if (shows_remote_page(keys.view, keys.origin)) print_page(keys.view);
      return TRUE;
    default:
      return FALSE;
  }
}

// Runs when the handler's closure goes with its controller, freeing the PageKeys that
// add_page_keys made.
void free_keys(gpointer data, GClosure*) { delete static_cast<PageKeys*>(data); }

gboolean on_full_screen_key(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer) {
  // Any other key, the other capture-phase actions included, goes on untouched.
  if (key_action(keyval, state, KeyMoment::BeforePage) != KeyAction::FullScreen) return FALSE;
  GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  // The key counts as taken even if the controller's widget is not a window.
  if (GTK_IS_WINDOW(window)) toggle_full_screen(GTK_WINDOW(window));
  return TRUE;
}

gboolean on_close_key(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer) {
  if (key_action(keyval, state, KeyMoment::BeforePage) != KeyAction::CloseWindow) return FALSE;
  GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  if (GTK_IS_WINDOW(window)) gtk_window_close(GTK_WINDOW(window));
  return TRUE;
}

}  // namespace

void add_close_key(GtkWindow* window) {
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_close_key), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

void add_page_keys(GtkWindow* window, WebKitWebView* view, const LocalOrigin& origin, FindBar& find) {
  GtkWidget* where = GTK_WIDGET(window);
  // F11 in the capture phase, as the window's own: no page may keep it.
  GtkEventController* window_keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(window_keys, GTK_PHASE_CAPTURE);
  g_signal_connect(window_keys, "key-pressed", G_CALLBACK(on_full_screen_key), nullptr);
  gtk_widget_add_controller(where, window_keys);

  // The rest in the bubble phase: only what the page and the widgets under
  // the window (the find bar's entry) left alone.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_BUBBLE);
  // Each call makes a new PageKeys; free_keys deletes it when the signal's closure is released.
  g_signal_connect_data(keys, "key-pressed", G_CALLBACK(on_key_pressed), new PageKeys{view, origin, find}, free_keys,
                        GConnectFlags(0));
  gtk_widget_add_controller(where, keys);
}

}  // namespace shell::backend::gtk
