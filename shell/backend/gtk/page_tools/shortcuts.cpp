#include "page_tools/shortcuts.h"

#include <vector>

#include "page_tools/key_table.h"
#include "page_tools/zoom.h"

namespace shell::backend::gtk {
namespace {

// The history entry a step would reach, if there is one the step may take.
WebKitBackForwardListItem* step_target(const ViewState& state, bool back) {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(state.view);
  WebKitBackForwardListItem* item =
      back ? webkit_back_forward_list_get_back_item(list) : webkit_back_forward_list_get_forward_item(list);
  // The guard would refuse the step anyway; asking first keeps the engine
  // from starting a load that goes nowhere.
  const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
  if (!item || state.guard.origin().contains(uri)) return nullptr;
  return item;
}

// true when `action` is one of these keys' (the others are page_keys.h's).
bool perform(ViewState& state, KeyAction action) {
  switch (action) {
    case KeyAction::Reload:
      webkit_web_view_reload(state.view);
      return true;
    case KeyAction::ReloadFromNetwork:
      webkit_web_view_reload_bypass_cache(state.view);
      return true;
    case KeyAction::Back:
    case KeyAction::Forward:
      // The local pages neither move nor zoom.
      if (state.guard.shows_local_page()) return true;
      if (auto* item = step_target(state, action == KeyAction::Back)) {
        webkit_web_view_go_to_back_forward_list_item(state.view, item);
      }
      return true;
    case KeyAction::ZoomIn:
    case KeyAction::ZoomOut:
    case KeyAction::ZoomReset:
      if (state.guard.shows_local_page()) return true;
      state.services.zoom.step(state.view, action == KeyAction::ZoomIn ? +1 : action == KeyAction::ZoomOut ? -1 : 0);
      return true;
    default:
      return false;
  }
}

// A view that another stands in for (at start-up) takes no keys: they go on
// to the one shown.
bool shown(const ViewState& state) { return gtk_widget_get_mapped(GTK_WIDGET(state.view)); }

gboolean on_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers, gpointer data) {
  auto& state = *static_cast<ViewState*>(data);
  const auto action = key_action(keyval, modifiers, KeyMoment::BeforePage);
  if (!action || !shown(state)) return FALSE;  // the page's, or the view's shown instead
  return perform(state, *action);
}

void on_button_pressed(GtkGestureClick* gesture, int, double, double, gpointer data) {
  if (!shown(*static_cast<ViewState*>(data))) return;
  const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);  // the page never sees it
  perform(*static_cast<ViewState*>(data), button == 8 ? KeyAction::Back : KeyAction::Forward);
}

gboolean on_scroll(GtkEventControllerScroll* controller, double, double dy, gpointer data) {
  const auto modifiers = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
  auto* state = static_cast<ViewState*>(data);
  if (!shown(*state)) return FALSE;
  if ((modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK)) != GDK_CONTROL_MASK) {
    state->zoom_scroll.scrolled = 0;
    return FALSE;  // plain scrolling is the page's
  }
  // Up (negative) zooms in, as in a browser; one wheel notch is one step.
  state->zoom_scroll.scrolled += dy;
  while (state->zoom_scroll.scrolled <= -1 || state->zoom_scroll.scrolled >= 1) {
    const int direction = state->zoom_scroll.scrolled < 0 ? +1 : -1;
    state->zoom_scroll.scrolled += direction;
    perform(*state, direction > 0 ? KeyAction::ZoomIn : KeyAction::ZoomOut);
  }
  return TRUE;
}

GtkEventController* in_capture_phase(GtkEventController* controller) {
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  return controller;
}

}  // namespace

void trim_menu_history(ViewState& state, WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> doomed;
  for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
    const auto action = webkit_context_menu_item_get_stock_action(item);
    const bool back = action == WEBKIT_CONTEXT_MENU_ACTION_GO_BACK;
    if (!back && action != WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD) continue;
    if (state.guard.shows_local_page() || !step_target(state, back)) doomed.push_back(item);
  }
  for (auto* item : doomed) webkit_context_menu_remove(menu, item);
}

void add_browser_keys(GtkWidget* where, ViewState& state) {
  // On the window, in the capture phase: before the web view, and so before
  // the page, sees anything.
  GtkEventController* keys = in_capture_phase(gtk_event_controller_key_new());
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), &state);
  gtk_widget_add_controller(where, keys);

  for (guint button : {8u, 9u}) {  // the mouse's back and forward buttons
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), button);
    g_signal_connect(click, "pressed", G_CALLBACK(on_button_pressed), &state);
    gtk_widget_add_controller(where, in_capture_phase(GTK_EVENT_CONTROLLER(click)));
  }

  GtkEventController* scroll = in_capture_phase(gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL));
  g_signal_connect(scroll, "scroll", G_CALLBACK(on_scroll), &state);
  gtk_widget_add_controller(where, scroll);
}

}  // namespace shell::backend::gtk
