/*
 * Builds a window's find bar, puts it among the bars above the page, and hooks it to page changes.
 * Only then does it add the window keys that drive it.
 */
#include "page_tools/page_tools.h"

#include <memory>

#include "page_tools/find_bar.h"
#include "page_tools/page_keys.h"

namespace shell::backend::gtk {

void add_page_tools(ViewState& state) {
  WindowParts& window = *state.window;
  window.find_bar = std::make_shared<FindBar>(state.view, state.services.origin);
  window.bars_above_page.push_back(window.find_bar->widget());
  window.find_bar->follow_page();
  add_page_keys(GTK_WINDOW(window.window), state.view, state.services.origin, *window.find_bar);
}

}  // namespace shell::backend::gtk
