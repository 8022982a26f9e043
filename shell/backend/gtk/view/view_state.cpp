#include "view/view_state.h"

namespace shell::backend::gtk {
namespace {

constexpr char kStateKey[] = "shell-view-state";

NavigationGuard::LocalPages local_pages_for(ViewRole role) {
  return opened_by_page(role) ? NavigationGuard::LocalPages::Never : NavigationGuard::LocalPages::AllowedWhenShellAsks;
}

void delete_state(gpointer state) { delete static_cast<ViewState*>(state); }

}  // namespace

WindowParts::~WindowParts() {
  if (window) g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
}

ViewState::ViewState(WebKitWebView* web_view, ViewRole view_role, ViewServices& shared,
                     std::shared_ptr<WindowParts> parts)
    : view(web_view),
      role(view_role),
      services(shared),
      guard(shared.origin, local_pages_for(view_role)),
      window(std::move(parts)) {
  g_weak_ref_init(&drops.last, nullptr);
}

ViewState::~ViewState() {
  g_weak_ref_clear(&drops.last);
  if (network_return.pending_reload) g_source_remove(network_return.pending_reload);
}

ViewState& attach_view_state(WebKitWebView* view, ViewRole role, ViewServices& services,
                             std::shared_ptr<WindowParts> window) {
  auto* state = new ViewState(view, role, services, std::move(window));
  g_object_set_data_full(G_OBJECT(view), kStateKey, state, delete_state);
  return *state;
}

ViewState* view_state_of(WebKitWebView* view) {
  return view ? static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kStateKey)) : nullptr;
}

}  // namespace shell::backend::gtk
