#include "wiring/view_wiring.h"

#include "bench/paint_observer.h"
#include "local_page/ipc_bridge.h"
#include "local_page/local_page_exit.h"
#include "navigation/navigation_policy.h"
#include "navigation/outside_links.h"
#include "navigation/popups.h"
#include "permissions/desktop_notifications.h"
#include "permissions/permissions.h"
#include "recovery/failed_loads.h"
#include "recovery/network_watch.h"
#include "recovery/web_process.h"
#include "transfer/drop.h"
#include "transfer/page_transfer.h"
#include "transfer/paste.h"
#include "view/free_memory.h"
#include "window/launcher_count.h"
#include "page_tools/page_tools.h"
#include "page_tools/shortcuts.h"
#include "window/window_chrome.h"
#include "page_tools/zoom.h"

namespace shell::backend::gtk {
namespace {

// The page's half of the bridge goes into the view's own content manager,
// which a popup never shares.
void install_bridge_for_local_pages(ViewState& state) {
  if (!state.services.global_bridge) return;
  state.bridge = std::make_shared<BridgeEnds>(BridgeEnds{
      .page_uri = [&state] { return state.guard.committed(); },
      .deliver = [&state](IpcMessage message) { state.window->hooks.on_ipc(std::move(message)); },
  });
  install_bridge(webkit_web_view_get_user_content_manager(state.view), state.services.origin, state.bridge.get());
}

void watch_commits(ViewState& state) { state.guard.watch(state.view); }
void follow_the_navigation_policy(ViewState& state) { follow_navigation_policy(state.view, state.guard); }
void follow_site_zoom(ViewState& state) { state.services.zoom.follow(state.view); }
void observe_first_paint_for_bench(ViewState& state) { observe_first_paint(state.view); }  // empty but for bench/
void reload_local_page_on_network_return(ViewState& state) { state.services.network.reload_local_page_on_return(state); }
void answer_permission_requests(ViewState& state) { state.services.permissions.watch(state); }
void show_notifications(ViewState& state) { state.services.notifications.watch(state.view); }
void show_unread_count(ViewState& state) { state.services.launcher_count.follow(state); }
void paint_window_background(ViewState& state) {
  set_background(state.window->window, state.view, state.window->background);
}
// The main view takes them on its window, before any page; the start view,
// which the window shows over it, on itself.
void take_browser_keys(ViewState& state) {
  add_browser_keys(state.role == ViewRole::Start ? GTK_WIDGET(state.view) : state.window->window, state);
}
void install_transfer_helper_for_pages(ViewState& state) {
  install_transfer_helper(webkit_web_view_get_user_content_manager(state.view));
}
void carry_pastes_and_drops(ViewState& state) {
  carry_pastes(state.view);
  carry_drops(state);
}
void open_menu_links_in_browser(ViewState& state) { open_menu_links_outside(state.view, state.services.origin); }

// Whether a concern is wired at all: always, or as a policy of the app's
// says (shell/policies.h).
using When = bool (*)(const Policies&);
constexpr When kAlways = nullptr;
constexpr When kOnFailedLoads = [](const Policies& p) { return p.local_page_on_failed_loads; };
constexpr When kOnNetworkReturn = [](const Policies& p) { return p.reload_local_page_on_network_return; };
constexpr When kOnCrashes = [](const Policies& p) { return p.crash_restarts.enabled; };
constexpr When kTrimHeap = [](const Policies& p) { return p.trim_heap_after_navigations; };
constexpr When kDropLeftLocalPage = [](const Policies& p) { return p.drop_local_page_when_leaving; };

struct Concern {
  void (*wire)(ViewState&);
  bool main, start, popup;
  When when;
};

// A view's handlers run in the order they were connected: the guard sees
// each commit first, and judges each navigation before anything else does.
constexpr Concern kConcerns[] = {
    // what the view gets                    main   start  popup  when
    {watch_commits,                          true,  true,  true,  kAlways},
    {install_bridge_for_local_pages,         true,  true,  false, kAlways},
    {install_transfer_helper_for_pages,      true,  false, true,  kAlways},
    {follow_the_navigation_policy,           true,  true,  true,  kAlways},
    {restart_when_web_process_ends,          true,  true,  false, kOnCrashes},
    {close_when_web_process_ends,            false, false, true,  kAlways},
    {fall_back_on_failed_loads,              true,  false, false, kOnFailedLoads},
    {follow_local_page_exits,                true,  false, false, kDropLeftLocalPage},
    {follow_site_zoom,                       true,  false, false, kAlways},
    {carry_pastes_and_drops,                 true,  false, true,  kAlways},
    {observe_first_paint_for_bench,          true,  true,  false, kAlways},
    {release_free_memory_after_navigations,  true,  false, false, kTrimHeap},
    {reload_local_page_on_network_return,    true,  true,  false, kOnNetworkReturn},
    {answer_permission_requests,             true,  false, false, kAlways},
    {show_notifications,                     true,  false, false, kAlways},
    {show_unread_count,                      true,  false, false, kAlways},  // popups' titles do not count
    {paint_window_background,                true,  true,  false, kAlways},
    {take_browser_keys,                      true,  true,  false, kAlways},
    {add_page_tools,                         true,  false, false, kAlways},  // a popup's with its window
    {open_menu_links_in_browser,             true,  false, true,  kAlways},
    {open_popups_from,                       true,  false, true,  kAlways},
};

bool gets(const Concern& concern, ViewRole role) {
  switch (role) {
    case ViewRole::Main: return concern.main;
    case ViewRole::Start: return concern.start;
    case ViewRole::Popup: return concern.popup;
  }
  return false;
}

}  // namespace

void wire_view(ViewState& state) {
  for (const Concern& concern : kConcerns) {
    const bool wanted = !concern.when || concern.when(state.services.policies);
    if (gets(concern, state.role) && wanted) concern.wire(state);
  }
}

}  // namespace shell::backend::gtk
