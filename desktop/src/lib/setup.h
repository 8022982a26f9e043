// The setup step: runs once on the UI thread after the main window exists.
#pragma once

#include "shell/app.h"

namespace lumora {

// Saves the main window's current address, the local page's, in LocalPage.
// A missing main window is fatal (the configuration is broken); an address
// that cannot be read leaves LocalPage empty. Always succeeds otherwise.
shell::Status save_local_page(shell::App& app);

// Once the head start's probe finds the site, the main window gets ready to
// show it: at once if it has found it already.
void prepare_when_found(shell::App& app);

}  // namespace lumora
