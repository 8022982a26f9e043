#include "view/navigation_guard.h"

#include "common/addresses.h"
#include "shell/url.h"

namespace shell::backend::gtk {
namespace {

std::string normalized(const char* uri) {
  const auto url = uri ? Url::parse(uri) : std::nullopt;
  return url ? url->str() : std::string();
}

}  // namespace

void NavigationGuard::watch(WebKitWebView* view) {
  view_ = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void NavigationGuard::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  static_cast<NavigationGuard*>(self)->committed_ = uri ? std::optional<std::string>(uri) : std::nullopt;
}

void NavigationGuard::load_shell_page(const std::string& uri) {
  if (!view_) return;
  shell_load_ = normalized(uri.c_str());
  webkit_web_view_load_uri(view_, uri.c_str());
}

bool NavigationGuard::refuses(WebKitNavigationAction* action, bool new_window) {
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool redirect = webkit_navigation_action_is_redirect(action);
  // A redirect hop belongs to the load it continues, not to the shell. Only
  // the decision for the shell's address ends the wait for it: a frame's
  // navigation may be decided in between.
  const bool shell_asked = !new_window && !redirect && !shell_load_.empty() && shell_load_ == normalized(target);
  if (shell_asked) shell_load_.clear();

  // The whole scheme, whatever the host: scheme://other/ is no page of
  // anyone's, and leaving the window there strands it as surely.
  // Read off the text rather than parsed: an address of the scheme that does
  // not parse as a URL must be caught too.
  if (kind_of(target, origin_) != AddressKind::LocalScheme) return false;
  if (local_pages_ == LocalPages::Never || new_window || redirect || !origin_.contains(target)) return true;
  if (shell_asked) return false;
  // The local pages may move among themselves, and reload: nothing comes
  // in from outside that way.
  return !shows_local_page();
}

}  // namespace shell::backend::gtk
