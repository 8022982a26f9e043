// What the shell does for its windows beyond what every web-view window
// must: each behaviour here is a named option, with its default and the
// reason for it. The defaults are what a one-window client of a hosted site
// needs (a local page that checks the site and hands the window over to
// it), so such an app sets none of them; an app of another kind turns off
// what it does not want (Builder::policies).
//
// Safety is not among them: every window, always, has the navigation guard
// (no page brings a view to the local origin), the navigation policy (other
// schemes and new windows go to the desktop, never into the window) and the
// bridge only in top-level local pages.
#pragma once

#include <chrono>

namespace shell {

struct Policies {
  // A window whose remote page cannot be loaded for a reason of the network
  // or of TLS goes back to its local page instead of showing the engine's
  // error page, which would stay for good while the site otherwise seems to
  // answer; Window::last_failed_load_fallback() tells the app when. Off: the
  // engine's error page stays.
  bool local_page_on_failed_loads = true;

  // When the desktop's network monitor reports the network back, a window
  // that shows its local page loads it again, so that the page checks at
  // once instead of waiting out its countdown (a flapping link reloads it at
  // most once every 2 s). Tasks hear of each loss of the network either way
  // (shell/network.h).
  bool reload_local_page_on_network_return = true;

  // When the process of a window's page ends without being asked to (a
  // crash, the engine's memory limit), the window goes back to its local
  // page and starts from there, as at start-up; left alone, the engine keeps
  // a frozen window. A page that brings its process down at once must not
  // loop for ever: past `most` restarts `within` a span the program ends
  // with a message that says why. A popup whose page crashed is closed
  // either way.
  struct CrashRestarts {
    bool enabled = true;
    int most = 3;
    std::chrono::seconds within{60};
  };
  CrashRestarts crash_restarts;

  // The heap's free memory is handed back to the system a few seconds after
  // a page has replaced another and settled: the last page's buffers would
  // otherwise sit free for as long as the new page stays still (about
  // 25 MiB with the live site shown).
  bool trim_heap_after_navigations = true;

  // Window::prepare_for() starts the main view's web process, and its
  // connection to the host with the network process's first TLS handshake,
  // while the start view still shows the local page, by a load of the host
  // that the main view refuses when it is decided: the hand-over to the site
  // waits for no new process (about half a second) and no handshake (some
  // 70 ms), and nothing of the site is requested before it. Off, it only
  // looks the host up.
  bool warm_up_main_view = true;

  // A local page that a window leaves for a remote one is not kept in the
  // engine's back/forward cache, where its web process would stay for as
  // long as the site is shown (tens of MiB) for a page that nothing can go
  // back to: the guard refuses history onto the local origin.
  bool drop_local_page_when_leaving = true;
};

}  // namespace shell
