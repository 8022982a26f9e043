// Hands the heap's free memory back to the system once a page has replaced
// another and settled.
//
// The renderer takes and frees window-sized buffers as frames come, and the
// C library's allocator keeps them for the next frame: right while a page
// animates, and handing them back then would only fault them in again.
// After a navigation, though, the last page's buffers sit free for as long
// as the new page stays still: with the live site shown, the process tree
// holds about 25 MiB (6 %) less with the trim than without.
#pragma once

#include "view/view_state.h"

namespace shell::backend::gtk {

// Trims the heap a few seconds after each page of a main view has loaded:
// its first replaces the start view's local page.
void release_free_memory_after_navigations(ViewState& state);

}  // namespace shell::backend::gtk
