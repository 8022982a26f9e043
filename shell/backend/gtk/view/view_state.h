// What the shell keeps for one web view: one record, made when the view is
// wired (view_wiring.h), kept on the view and freed with it. Every unit that
// acts on a view finds its part here, so that a view's state is never spread
// over object data keys and records of the units' own. (A window a page
// opens waits for the engine's word on its kind before it gets a record:
// navigation/new_windows.h keeps that wait on the view.)
//
// A view has a role: the main view of a window (the one the core loads), the
// start view that stands in for it at start-up (local_page/start_view.h), or
// a window a page opened (navigation/new_windows.h): a popup, or a site
// window for the site's own pages. What each role gets is one table in
// wiring/view_wiring.cpp.
//
// UI thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "view/navigation_guard.h"
#include "common/user_activation.h"
#include "platform.h"

namespace shell::backend::gtk {

struct BridgeEnds;
struct ViewState;
class DesktopNotifications;
class DownloadBar;
class FindBar;
class LauncherCount;
class NetworkWatch;
class Permissions;
class PermissionPrompt;
class RestartBudget;
class SiteZoom;
class StartView;

enum class ViewRole { Main, Start, Popup, SiteWindow };

// A window a page opened: a popup or a site window.
inline bool opened_by_page(ViewRole role) { return role == ViewRole::Popup || role == ViewRole::SiteWindow; }

// What the platform shares with every view it makes; outlives them all.
struct ViewServices {
  const LocalOrigin& origin;
  bool global_bridge;
  const Policies& policies;
  SiteZoom& zoom;
  Permissions& permissions;
  DesktopNotifications& notifications;
  LauncherCount& launcher_count;  // the main views' unread count
  NetworkWatch& network;
  RestartBudget& web_process_restarts;  // for every view, not each one
  // Wires a view the shell made for a page (a popup or a site window): the
  // wiring table, which stands above every unit that makes views.
  void (*wire)(ViewState&);
};

// What the views of one window share: the core's hooks and the bars around
// the page. Held by each of the window's views, so it lasts as long as any
// of them does. The bars are held by shared pointers because those free a
// type this record needs not know: the bars' units stand above this one.
struct WindowParts {
  WindowHooks hooks;            // the core's; none for a window a page opened
  GtkWidget* window = nullptr;  // the toplevel (weak: null once it is gone)
  std::string background;       // "#rrggbb" behind the pages until they paint, or empty
  Icon icon;                    // the program's, which the windows opened from it take too
  // The declared size of the window, which the site windows opened from it
  // take in turn (never its remembered one).
  int declared_width = 0, declared_height = 0;
  // The window whose page opened this one: where this one's downloads go
  // once it has gone, or when it never showed a page.
  std::weak_ptr<WindowParts> opener;
  // The bars around the page, in the order the table's rows made them
  // (window/window_frame.h lays them out).
  std::vector<GtkWidget*> bars_above_page, bars_below_page;
  std::shared_ptr<PermissionPrompt> prompt;   // permissions/permissions.h
  std::shared_ptr<DownloadBar> download_bar;  // downloads/download_bar.h
  std::shared_ptr<FindBar> find_bar;          // page_tools/page_tools.h
  std::shared_ptr<StartView> start;           // a main window's, until its main view commits
  ~WindowParts();
};

struct ViewState {
  ViewState(WebKitWebView* view, ViewRole role, ViewServices& services, std::shared_ptr<WindowParts> window);
  ViewState(const ViewState&) = delete;
  ViewState& operator=(const ViewState&) = delete;

  WebKitWebView* const view;
  const ViewRole role;
  ViewServices& services;
  NavigationGuard guard;
  std::shared_ptr<WindowParts> window;
  // The local page the view goes back to after a crash or a failed load:
  // the window's local page. Empty for a window a page opened.
  std::string local_page;
  std::shared_ptr<BridgeEnds> bridge;  // local_page/ipc_bridge.h

  // Each concern's own part of the record, written only by the unit named
  // beside it.
  struct FailedLoads {  // recovery/failed_loads.h
    gint64 last_fallback_us = 0;  // the last return to the local page (monotonic µs)
  } failed_loads;
  struct NetworkReturn {  // recovery/network_watch.h
    gint64 last_reload_us = 0;  // monotonic µs, 0 before the first
    guint pending_reload = 0;   // a reload waiting for its turn
  } network_return;
  struct LocalPageExit {  // local_page/local_page_exit.h
    bool leaving = false;  // with the engine's page cache off until it has left
  } local_page_exit;
  struct ZoomScroll {  // page_tools/shortcuts.h
    double scrolled = 0;  // Ctrl+scroll not yet turned into zoom steps
  } zoom_scroll;
  struct Presses {  // navigation/popup_activation.h
    UserActivation activation;  // the user's last press in the view
    guint32 last_time = 0;      // the event time of the last press seen
  } presses;
  struct Drops {  // transfer/drop.h
    GWeakRef last;  // the drop last seen entering the view (weak)
  } drops;

  ~ViewState();
};

// Makes `view`'s record; the view owns it from here on.
ViewState& attach_view_state(WebKitWebView* view, ViewRole role, ViewServices& services,
                             std::shared_ptr<WindowParts> window);

// The record of a view the shell wired; null for any other.
ViewState* view_state_of(WebKitWebView* view);

}  // namespace shell::backend::gtk
