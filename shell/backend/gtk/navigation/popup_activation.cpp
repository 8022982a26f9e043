#include "navigation/popup_activation.h"

#include <gtk/gtk.h>

namespace shell::backend::gtk {
namespace {

constexpr const char* kActivationKey = "shell-user-activation";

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

// One view's presses.
struct Presses {
  UserActivation activation;
  // A key the page leaves unhandled comes back from the engine as the same
  // event, after the page's handlers have run: that is no second press.
  guint32 last_event_time = 0;
};

gboolean on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  auto* presses = static_cast<Presses*>(data);
  if (activates(event) && gdk_event_get_time(event) != presses->last_event_time) {
    presses->last_event_time = gdk_event_get_time(event);
    presses->activation.press(g_get_monotonic_time());
  }
  return GDK_EVENT_PROPAGATE;  // the page gets every event as before
}

void delete_presses(gpointer presses) { delete static_cast<Presses*>(presses); }

}  // namespace

void track_activations(WebKitWebView* view) {
  if (g_object_get_data(G_OBJECT(view), kActivationKey)) return;
  auto* presses = new Presses;
  g_object_set_data_full(G_OBJECT(view), kActivationKey, presses, delete_presses);
  // Seen before the engine's own handlers, which may claim the event.
  GtkEventController* controller = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  g_signal_connect(controller, "event", G_CALLBACK(on_event), presses);
  gtk_widget_add_controller(GTK_WIDGET(view), controller);
}

bool consume_activation(WebKitWebView* view) {
  auto* presses = static_cast<Presses*>(g_object_get_data(G_OBJECT(view), kActivationKey));
  return presses && presses->activation.consume(g_get_monotonic_time());
}

}  // namespace shell::backend::gtk
