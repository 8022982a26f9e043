// The local origin's URI scheme: the built-in assets, served by the shell.
#pragma once

#include <webkit/webkit.h>

#include "platform.h"

namespace shell::backend::gtk {

// Registers `origin`'s scheme on `context` so that it serves `serve`'s
// answers for `origin`'s host only. The scheme is display-isolated: a page of
// another origin cannot show, frame or load anything of it, which the engine
// refuses before the handler runs. UI thread; once per web context.
void register_local_scheme(WebKitWebContext* context, const LocalOrigin& origin,
                           std::function<AssetResponse(std::string_view)> serve);

}  // namespace shell::backend::gtk
