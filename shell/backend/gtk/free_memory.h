// Hands the allocator's free memory back to the system once a page has
// replaced another and settled.
//
// The renderer takes and frees window-sized buffers as frames come, and the
// allocator keeps them for the next frame: right while a page animates, and
// handing them back then would only fault them in again. After a navigation,
// though, the last page's buffers can sit free for as long as the new page
// stays still.
#pragma once

#include <webkit/webkit.h>

namespace shell::backend::gtk {

// Releases free memory a few seconds after each page of `view` but its
// first has loaded.
void release_free_memory_after_navigations(WebKitWebView* view);

}  // namespace shell::backend::gtk
