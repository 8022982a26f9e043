// Every key a window takes for itself, in one table (key_table.cpp), each
// with the moment it is taken:
//
// - before the page sees it, so that no page can keep it (reload, history,
//   zoom, full screen, closing a window), as a browser takes them; or
// - after the page, only when the page left it alone (find, print), as
//   web mail and document editors keep Ctrl+F and Ctrl+P: the engine hands
//   keys the page did not take back to the widgets above the view.
//
// What each action does is its unit's: shortcuts.h, page_keys.h.
#pragma once

#include <gtk/gtk.h>

#include <optional>

namespace shell::backend::gtk {

enum class KeyAction {
  Reload, ReloadFromNetwork, Back, Forward, ZoomIn, ZoomOut, ZoomReset,  // shortcuts.h
  FullScreen, CloseWindow, Find, FindNext, FindPrevious, Print,           // page_keys.h
};

enum class KeyMoment { BeforePage, AfterPage };

// The action of `keyval` with `modifiers` (others than Ctrl, Shift and Alt
// do not count) if it is taken at `moment`.
std::optional<KeyAction> key_action(guint keyval, GdkModifierType modifiers, KeyMoment moment);

}  // namespace shell::backend::gtk
