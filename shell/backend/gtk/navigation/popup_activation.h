// One new window per user activation, as browsers give: a press of a mouse
// button, a touch, or a key (not a lone modifier, not Escape) in a view lets
// that view's page open one popup or site window, or hand one address to the
// desktop, in
// the next 5 s (kActivationLifetime, user_activation.h); every further
// window.open for the same press, and every one with no press in that time,
// opens nothing (it answers null). The engine's own rule is another: it lets
// every call made while one gesture is handled open a window, and its
// `create` signal says only that a gesture is on, but it drops a call that
// follows an await, as a sign-in button that asks its server first makes.
// So the shell counts the presses itself, and lets the engine pass every
// call to it (new_windows.h).
//
// UI thread only. The presses are counted in the view's state record.
#pragma once

#include "view/view_state.h"

namespace shell::backend::gtk {

// Counts the presses in the view from now on.
void track_activations(ViewState& state);

// Whether the view's page may open a popup now; when it may, the press that
// lets it is used up. False before any press.
bool consume_activation(ViewState& state);

}  // namespace shell::backend::gtk
