#include "wiring/context_menu.h"

#include "navigation/outside_links.h"
#include "page_tools/shortcuts.h"
#include "transfer/paste.h"

namespace shell::backend::gtk {
namespace {

// Back and Forward go first, as they only take items away; the new-window
// items and Paste each replace an item of the engine's in its place.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer data) {
  auto& state = *static_cast<ViewState*>(data);
  // The history keys are a main window's and a site window's (and the
  // start view's, whose local pages have no history to offer).
  if (state.role != ViewRole::Popup) trim_menu_history(state, menu);
  if (state.role != ViewRole::Start) {
    offer_menu_links_in_new_windows(state, menu, hit);
    carry_menu_pastes(state.view, menu);
  }
  return FALSE;  // the menu opens
}

}  // namespace

void edit_context_menus(ViewState& state) {
  g_signal_connect(state.view, "context-menu", G_CALLBACK(on_context_menu), &state);
}

}  // namespace shell::backend::gtk
