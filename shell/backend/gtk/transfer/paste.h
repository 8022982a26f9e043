// Pastes from another program's clipboard reach the page as a browser makes
// them: the `paste` event lists text, HTML and images in `clipboardData`
// (`types`, `getData`, `items`, `files`, an image as a File of its type).
//
// Text and HTML stay the engine's own paste (a trusted event, inserted by
// the engine); text that another program offers only under a charset, which
// the engine would not list, is offered again under every text type first.
// An image without HTML is a paste the shell carries (page_transfer.h).
// Either happens only on the user's paste key (Ctrl+V or Shift+Insert) in
// the view or the context menu's Paste, and only for what another program
// put on the clipboard.
//
// UI thread only.
#pragma once

#include <webkit/webkit.h>

namespace shell::backend::gtk {

// For `view`, whose content manager has the transfer helper: the paste keys.
void carry_pastes(WebKitWebView* view);

// The context menu's Paste for `view`, which readies the clipboard as the
// key does (wiring/context_menu.h calls it).
void carry_menu_pastes(WebKitWebView* view, WebKitContextMenu* menu);

}  // namespace shell::backend::gtk
