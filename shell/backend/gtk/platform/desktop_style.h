// The desktop's dark style, followed while the program runs: the Settings
// portal's `org.freedesktop.appearance` `color-scheme` decides GTK's
// `gtk-application-prefer-dark-theme`, which the engine reports to every
// page as `prefers-color-scheme` (no reload) and the shell's bars follow.
//
// Plain GtkSettings rather than libadwaita's style manager: the style
// manager also replaces GTK's theme with libadwaita's own stylesheet (other
// buttons, colours and spacing in every bar and dialog) and then ignores a
// user's GTK_THEME and settings.ini, which must keep working as they do.
//
// What each value does: 1 (prefer dark) sets the property, 2 (prefer light)
// clears it, 0 (no preference) gives back GTK's own value from start (a
// settings.ini's choice). No portal on the bus, no such key, or a value of
// another kind leaves GTK's settings as they are. A GTK_THEME with a variant
// ("Adwaita:dark") wins over all of these, in GTK and in the engine alike.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

namespace shell::backend::gtk {

// The colour scheme in a portal's answer: a uint32, under as many variant
// wrappings as the portal puts around it (Read's value comes wrapped twice,
// SettingChanged's once). Nothing for a value of another type.
std::optional<std::uint32_t> color_scheme_in(GVariant* value);

// What `gtk-application-prefer-dark-theme` becomes for `color_scheme`, where
// GTK's own value from start was `gtk_own`; nothing to leave it alone (a
// value the portal may define later).
std::optional<bool> prefers_dark_for(std::uint32_t color_scheme, bool gtk_own);

// Starts following the desktop's style for `settings` (the display's) until
// they are gone. Asks the portal without blocking: the first paint never
// waits for its answer, which may take a while when the bus has to start
// the portal first. UI thread.
void follow_desktop_style(GtkSettings* settings);

}  // namespace shell::backend::gtk
