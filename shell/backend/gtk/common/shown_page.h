// Whether a view shows a page of the site to the user: the page tools (the
// find bar, print) work on those, never on a local page, on a page of the
// engine's own (about:blank), nor on a view that the start view stands in
// for.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "common/addresses.h"
#include "platform.h"

namespace shell::backend::gtk {

inline bool shows_remote_page(WebKitWebView* view, const LocalOrigin& origin) {
  if (!view || !gtk_widget_get_mapped(GTK_WIDGET(view))) return false;  // another view stands in
  return kind_of(webkit_web_view_get_uri(view), origin) == AddressKind::Web;
}

}  // namespace shell::backend::gtk
