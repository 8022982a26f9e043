#include "page_tools/page_keys.h"

#include "page_tools/full_screen.h"
#include "page_tools/print_page.h"
#include "common/shown_page.h"

namespace shell::backend::gtk {
namespace {

enum class Action { None, Find, FindNext, FindPrevious, Print };

struct PageKeys {
  WebKitWebView* view;
  const LocalOrigin& origin;
  FindBar& find;
};

Action action_for(guint keyval, GdkModifierType state) {
  const auto mods = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK);
  const bool ctrl = mods == GDK_CONTROL_MASK, ctrl_shift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  switch (keyval) {
    case GDK_KEY_f:
    case GDK_KEY_F:
      return ctrl ? Action::Find : Action::None;
    case GDK_KEY_F3:
      if (mods == 0) return Action::FindNext;
      return mods == GDK_SHIFT_MASK ? Action::FindPrevious : Action::None;
    case GDK_KEY_g:
    case GDK_KEY_G:
      if (ctrl) return Action::FindNext;
      return ctrl_shift ? Action::FindPrevious : Action::None;
    case GDK_KEY_p:
    case GDK_KEY_P:
      return ctrl ? Action::Print : Action::None;
    default:
      return Action::None;
  }
}

gboolean on_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto& keys = *static_cast<PageKeys*>(data);
  switch (action_for(keyval, state)) {
    case Action::Find:
      keys.find.open();
      return TRUE;
    case Action::FindNext:
      keys.find.next();
      return TRUE;
    case Action::FindPrevious:
      keys.find.previous();
      return TRUE;
    case Action::Print:
      if (shows_remote_page(keys.view, keys.origin)) print_page(keys.view);
      return TRUE;
    case Action::None:
      return FALSE;
  }
  return FALSE;
}

void free_keys(gpointer data, GClosure*) { delete static_cast<PageKeys*>(data); }

gboolean on_full_screen_key(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer) {
  if (keyval != GDK_KEY_F11 || (state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK)) != 0) return FALSE;
  GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  if (GTK_IS_WINDOW(window)) toggle_full_screen(GTK_WINDOW(window));
  return TRUE;
}

gboolean on_close_key(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer) {
  const bool ctrl = (state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK)) == GDK_CONTROL_MASK;
  if (!ctrl || (keyval != GDK_KEY_w && keyval != GDK_KEY_W)) return FALSE;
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
  g_signal_connect_data(keys, "key-pressed", G_CALLBACK(on_key_pressed), new PageKeys{view, origin, find}, free_keys,
                        GConnectFlags(0));
  gtk_widget_add_controller(where, keys);
}

}  // namespace shell::backend::gtk
