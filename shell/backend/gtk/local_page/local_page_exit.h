// A local page that the window leaves for a remote one is not kept alive
// behind it.
//
// The engine would keep the page in its back/forward cache, in a web process
// of its own, for as long as the site is shown: tens of MiB for a page that
// nothing can go back to, since the navigation guard refuses history onto
// the local origin. The shell loads the local page afresh whenever it
// shows it again.
#pragma once

#include "view/view_state.h"

namespace shell::backend::gtk {

// Call right before the shell loads a remote address in the view: when it
// shows a local page, the page is dropped, not cached, once the remote load
// commits, as the app's policy says (shell/policies.h); nothing when it
// keeps them. The view's settings allow caching again from then on, or once
// that load fails, so the site's own pages still go back and forward from
// the cache.
void leave_local_page_uncached(ViewState& state);

// What makes the above work: wired once on every view that may leave a
// local page for a remote one, whatever the policy.
void follow_local_page_exits(ViewState& state);

}  // namespace shell::backend::gtk
