#include "setup.h"

#include "connectivity.h"
#include "local_page.h"
#include "shell/fatal.h"

namespace lumora {

shell::Status save_local_page(shell::App& app) {
  const auto window = app.get_window(kMainWindow);
  if (!window) {
    shell::fatal("the main window (label \"main\") must be declared in the shell's configuration file");
  }
  auto address = window->url();
  if (!address) return shell::ok_status();  // the watchdog will have no page to return to

  auto& local_page = app.state<LocalPage>();
  std::lock_guard lock(local_page.lock);
  local_page.url = std::move(address).value();
  return shell::ok_status();
}

}  // namespace lumora
