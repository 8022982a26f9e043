// A window's size and maximized state between runs, kept in the shell's store
// under a group named after the window's label ("window-main"). The size
// kept is the window's size when not maximized, so that a window opened
// maximized still goes back to the size the user gave it.
//
// UI thread only, like the store.
#pragma once

#include <optional>
#include <string>

#include "shell/context.h"
#include "storage/state_store.h"

// As GTK declares it: the fitting alone needs no toolkit headers.
typedef struct _GtkWindow GtkWindow;

namespace shell::backend::gtk {

// What the store held for a window, each value as read (or not).
struct RememberedWindow {
  std::optional<int> width, height;
  std::optional<bool> maximized;
};

// `config` as the window should open: with the remembered size, no larger
// than the screen (`screen_width` × `screen_height`, 0 when not known) and
// never below the declared minimum, and the remembered maximized state;
// centred (when declared so) at that size, but not when maximized. `config`
// itself when nothing whole was remembered (a first run, a damaged file, a
// value out of range) or the window cannot be resized.
WindowConfig fit_remembered(const WindowConfig& config, const RememberedWindow& remembered, int screen_width,
                            int screen_height);

// fit_remembered for what `store` holds for `config.label`, on the display's
// first monitor.
WindowConfig recall_window(const StateStore& store, const WindowConfig& config);

// Saves the window's size and maximized state in `store` when the user
// closes it. `store` must outlive the window.
void remember_window_on_close(GtkWindow* window, StateStore& store, const std::string& label);

}  // namespace shell::backend::gtk
