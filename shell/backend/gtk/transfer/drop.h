// Files dragged from another program onto a page reach the page's `drop`
// event as a browser gives them: `dataTransfer.files` with each file's name,
// type and content, `types` ["Files"]. The engine gives that event no files
// (page_transfer.h), so for such a drag the shell reads the dragged files,
// off the UI thread, as the drag enters the view, and carries the drop
// itself; anything else dragged (text, links, the page's own drags) stays
// the engine's.
//
// A drag of more than kLargestDrop bytes, or of anything but regular files,
// is left to the engine: its drop gets the files' addresses, not the files.
//
// UI thread only.
#pragma once

#include <cstddef>

#include "view/view_state.h"

namespace shell::backend::gtk {

inline constexpr std::size_t kLargestDrop = 64 * 1024 * 1024;

// For the view, whose content manager has the transfer helper.
void carry_drops(ViewState& state);

}  // namespace shell::backend::gtk
