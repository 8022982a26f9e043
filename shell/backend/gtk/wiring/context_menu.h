// The one context-menu handler of a view: each concern that edits the
// engine's menu is asked in turn, in the order context_menu.cpp states,
// for the roles whose views it serves.
//
// UI thread only.
#pragma once

#include "view/view_state.h"

namespace shell::backend::gtk {

void edit_context_menus(ViewState& state);

}  // namespace shell::backend::gtk
