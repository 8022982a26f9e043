// The one place where a web view gets what its role needs. Every view the
// shell makes (a window's main view, its start view, a popup, a site window)
// is made with a state record (view/view_state.h) and its window's parts,
// the toplevel among them, and then wired here, from one table of what each
// role gets (view_wiring.cpp): a concern added there reaches every view of
// the roles it names, and a role that lacks it says so in the same line.
//
// UI thread only.
#pragma once

#include <string_view>
#include <vector>

#include "view/view_state.h"

namespace shell::backend::gtk {

// Connects the view of `state` to every unit its role gets, in the table's
// order. Call it once, right after attach_view_state(), before anything
// loads in the view.
void wire_view(ViewState& state);

// The names of the concerns a view of `role` gets under `policies`, in the
// order they are wired: what the table says, for its test.
std::vector<std::string_view> concerns_of(ViewRole role, const Policies& policies);

}  // namespace shell::backend::gtk
