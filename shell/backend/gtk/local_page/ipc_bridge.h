// The IPC bridge of one web view: the page-facing `window.__SHELL__` and the
// message channel behind it, put into top-level pages of the local origin
// only (bridge_scripts.h says how the two halves talk).
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>

#include "platform.h"

namespace shell::backend::gtk {

struct BridgeEnds {
  // The address of the page that sent a message, as far as the view knows:
  // the last page committed in it.
  std::function<std::optional<std::string>()> page_uri;
  std::function<void(IpcMessage)> deliver;  // UI thread
};

// Installs the bridge on `manager`. `ends` must outlive the manager's
// signals (the window's state owns both). Each message's answer may be given
// from any thread; the engine's reply object is always released on the UI
// thread.
void install_bridge(WebKitUserContentManager* manager, const LocalOrigin& origin, BridgeEnds* ends);

}  // namespace shell::backend::gtk
