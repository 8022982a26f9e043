/*
 * Wires each new web view by walking one fixed table of concerns, where each row gives a name, the
 * function that wires it, which roles get it and an optional policy test. wire_view and
 * concerns_of apply the same two filters (gets and wanted), so the names a test reads match
 * exactly what a view of that role is given, in the same order. Most rows point at thin adapters
 * defined here, which pass the view, its window's parts or the shared services on to a unit
 * elsewhere. Row order matters because one view's handlers run in the order they are connected,
 * and bars stack in the order they are pushed.
 */
#include "wiring/view_wiring.h"

#include "bench/paint_observer.h"
#include "wiring/context_menu.h"
#include "downloads/download_bar.h"
#include "local_page/ipc_bridge.h"
#include "local_page/local_page_exit.h"
#include "local_page/start_view.h"
#include "navigation/navigation_policy.h"
#include "navigation/outside_links.h"
#include "navigation/new_windows.h"
#include "permissions/desktop_notifications.h"
#include "permissions/permission_prompt.h"
#include "permissions/permissions.h"
#include "recovery/failed_loads.h"
#include "recovery/network_watch.h"
#include "recovery/web_process.h"
#include "transfer/drop.h"
#include "transfer/page_transfer.h"
#include "transfer/paste.h"
#include "view/free_memory.h"
#include "window/launcher_count.h"
#include "page_tools/page_keys.h"
#include "page_tools/page_tools.h"
#include "page_tools/print_page.h"
#include "page_tools/shortcuts.h"
#include "window/window_chrome.h"
#include "page_tools/zoom.h"

namespace shell::backend::gtk {
namespace {

// The page's half of the bridge goes into the view's own content manager,
// which a popup never shares.
void install_bridge_for_local_pages(ViewState& state) {
  // Without the global bridge option the view gets no bridge: state.bridge is left as it was, and
  // nothing goes into the content manager.
  if (!state.services.global_bridge) return;
  // Both callbacks capture `state` by reference, so they are only usable while the view's state
  // record lives. The page address is read from the guard at the time of each call, and messages
  // go to the window's on_ipc hook.
  state.bridge = std::make_shared<BridgeEnds>(BridgeEnds{
      .page_uri = [&state] { return state.guard.committed(); },
      .deliver = [&state](IpcMessage message) { state.window->hooks.on_ipc(std::move(message)); },
  });
  // The raw pointer passed here is owned by state.bridge, so it stays valid only as long as the
  // state keeps that shared pointer.
  install_bridge(webkit_web_view_get_user_content_manager(state.view), state.services.origin, state.bridge.get());
}

void watch_commits(ViewState& state) { state.guard.watch(state.view); }
void follow_the_navigation_policy(ViewState& state) { follow_navigation_policy(state); }
void follow_site_zoom(ViewState& state) { state.services.zoom.follow(state.view); }
void observe_first_paint_for_bench(ViewState& state) { observe_first_paint(state.view); }  // empty but for bench/
void reload_local_page_on_network_return(ViewState& state) { state.services.network.reload_local_page_on_return(state); }
// The question bar stands above the page, over the find bar.
void answer_permission_requests(ViewState& state) {
  // The prompt and its bar are set on the window before the permission service is handed this
  // state.
  state.window->prompt = std::make_shared<PermissionPrompt>();
  state.window->bars_above_page.push_back(state.window->prompt->widget());
  state.services.permissions.watch(state);
}
void show_downloads(ViewState& state) {
  // Pushed into bars_below_page, so the downloads bar sits under the page whatever its row's place
  // in the table.
  state.window->download_bar = std::make_shared<DownloadBar>();
  state.window->bars_below_page.push_back(state.window->download_bar->widget());
}
void show_notifications(ViewState& state) { state.services.notifications.watch(state.view); }
void show_unread_count(ViewState& state) { state.services.launcher_count.follow(state); }
void paint_window_background(ViewState& state) {
  // Uses the window's background string; per window_chrome.h an empty one keeps the toolkit's
  // default.
  set_background(state.window->window, state.view, state.window->background);
}
// A window's view takes them on its window, before any page; the start
// view, which the main window shows over its main view, on itself.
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
void print_in_the_shells_dialog(ViewState& state) { print_when_page_asks(state.view); }
// Ctrl+W closes the toplevel itself; the table gives this only to popups and site windows.
void close_window_with_ctrl_w(ViewState& state) { add_close_key(GTK_WINDOW(state.window->window)); }

// Whether a concern is wired at all: always, or as a policy of the app's
// says (shell/policies.h).
using When = bool (*)(const Policies&);
// A null test means the row is wired whatever the policies say; wanted checks for null before
// calling.
constexpr When kAlways = nullptr;
// Each test is a captureless lambda, which converts to the plain function pointer When expects, so
// the table can stay constexpr.
constexpr When kOnFailedLoads = [](const Policies& p) { return p.local_page_on_failed_loads; };
constexpr When kOnNetworkReturn = [](const Policies& p) { return p.reload_local_page_on_network_return; };
constexpr When kOnCrashes = [](const Policies& p) { return p.crash_restarts.enabled; };
constexpr When kTrimHeap = [](const Policies& p) { return p.trim_heap_after_navigations; };

// One table row: its name for concerns_of, its wiring function, one flag per ViewRole, and its
// policy test.
struct Concern {
  const char* name;
  void (*wire)(ViewState&);
  bool main, start, popup, site;
  When when;
};

// A view's handlers run in the order they were connected: the guard sees
// each commit first, and judges each navigation before anything else does.
// The bars stand in the order their rows make them.
constexpr Concern kConcerns[] = {
    // name                      what the view gets                      main   start  popup  site   when
    {"guard",                    watch_commits,                          true,  true,  true,  true,  kAlways},
    {"bridge",                   install_bridge_for_local_pages,         true,  true,  false, false, kAlways},
    {"transfer helper",          install_transfer_helper_for_pages,      true,  false, true,  true,  kAlways},
    {"navigation policy",        follow_the_navigation_policy,           true,  true,  true,  true,  kAlways},
    {"crash restarts",           restart_when_web_process_ends,          true,  true,  false, false, kOnCrashes},
    {"closed on crash",          close_when_web_process_ends,            false, false, true,  true,  kAlways},
    {"failed-load fallback",     fall_back_on_failed_loads,              true,  false, false, false, kOnFailedLoads},
    {"local page exits",         follow_local_page_exits,                true,  false, false, false, kAlways},
    {"site zoom",                follow_site_zoom,                       true,  false, false, true,  kAlways},
    {"paste and drop",           carry_pastes_and_drops,                 true,  false, true,  true,  kAlways},
    {"first paint",              observe_first_paint_for_bench,          true,  true,  false, false, kAlways},
    {"heap trim",                release_free_memory_after_navigations,  true,  false, false, false, kTrimHeap},
    {"network return",           reload_local_page_on_network_return,    true,  true,  false, false, kOnNetworkReturn},
    {"permission questions",     answer_permission_requests,             true,  false, true,  true,  kAlways},
    {"notifications",            show_notifications,                     true,  false, true,  true,  kAlways},
    {"unread count",             show_unread_count,                      true,  false, false, false, kAlways},  // the main window's
    {"background",               paint_window_background,                true,  true,  false, false, kAlways},
    {"browser keys",             take_browser_keys,                      true,  true,  false, true,  kAlways},
    {"page tools",               add_page_tools,                         true,  false, true,  true,  kAlways},
    {"page's own print",         print_in_the_shells_dialog,             true,  false, true,  true,  kAlways},
    {"downloads bar",            show_downloads,                         true,  false, true,  true,  kAlways},
    {"close key",                close_window_with_ctrl_w,               false, false, true,  true,  kAlways},  // the main window's end is the program's
    {"window title",             follow_page_title,                      false, false, true,  true,  kAlways},  // the main window's is declared
    {"context menu",             edit_context_menus,                     true,  true,  true,  true,  kAlways},
    {"new windows",              open_new_windows_from,                  true,  false, true,  true,  kAlways},
    // After the navigation policy, which lets the warm-up's https address through.
    {"start view's pages",       StartView::follow_start_view,           false, true,  false, false, kAlways},
    {"hand-over from start view", StartView::follow_main_view,           true,  false, false, false, kAlways},
};

// Maps the view's role to its flag in the row; a value outside the four roles the switch names
// gets nothing.
bool gets(const Concern& concern, ViewRole role) {
  switch (role) {
    case ViewRole::Main: return concern.main;
    case ViewRole::Start: return concern.start;
    case ViewRole::Popup: return concern.popup;
    case ViewRole::SiteWindow: return concern.site;
  }
  return false;
}

// Example: with crash_restarts.enabled false, the crash restarts row is skipped for the main view,
// while the kAlways closed-on-crash row still wires popups and site windows.
bool wanted(const Concern& concern, const Policies& policies) { return !concern.when || concern.when(policies); }

}  // namespace

// Rows are wired top to bottom, so connection order is the table's order. Calling this again for
// the same state would push this window's bars a second time.
void wire_view(ViewState& state) {
  for (const Concern& concern : kConcerns) {
    if (gets(concern, state.role) && wanted(concern, state.services.policies)) concern.wire(state);
  }
}

// Applies the same filters as wire_view but calls no wiring. Example: for Popup the list always
// starts guard, transfer helper, navigation policy, closed on crash, since bridge and crash
// restarts are marked false for popups.
std::vector<std::string_view> concerns_of(ViewRole role, const Policies& policies) {
  std::vector<std::string_view> names;
  for (const Concern& concern : kConcerns) {
    if (gets(concern, role) && wanted(concern, policies)) names.emplace_back(concern.name);
  }
  return names;
}

}  // namespace shell::backend::gtk
