#include "navigation/popup_activation.h"

#include <gtk/gtk.h>

namespace shell::backend::gtk {
namespace {

// What browsers count as activating: not a lone modifier, which often
// starts a shortcut, and not Escape, which dismisses.
bool activates(GdkEvent* event) {
  switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
      return true;
    case GDK_KEY_PRESS:
      return !gdk_key_event_is_modifier(event) && gdk_key_event_get_keyval(event) != GDK_KEY_Escape;
    default:
      return false;
  }
}

gboolean on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  auto& state = *static_cast<ViewState*>(data);
  // A key the page leaves unhandled comes back from the engine as the same
  // event, after the page's handlers have run: that is no second press.
  if (activates(event) && gdk_event_get_time(event) != state.presses.last_time) {
    state.presses.last_time = gdk_event_get_time(event);
    state.presses.activation.press(g_get_monotonic_time());
  }
  return GDK_EVENT_PROPAGATE;  // the page gets every event as before
}

}  // namespace

void track_activations(ViewState& state) {
  // Seen before the engine's own handlers, which may claim the event.
  GtkEventController* controller = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  g_signal_connect(controller, "event", G_CALLBACK(on_event), &state);
  gtk_widget_add_controller(GTK_WIDGET(state.view), controller);
}

bool consume_activation(ViewState& state) { return state.presses.activation.consume(g_get_monotonic_time()); }

}  // namespace shell::backend::gtk
