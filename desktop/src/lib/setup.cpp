#include "setup.h"

#include "connectivity.h"
#include "head_start.h"
#include "local_page.h"
#include "probe.h"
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

// When the site answers, the main window gets ready to show it while the
// page still loads; the verdict is often in before the window exists.
void prepare_when_found(shell::App& app) {
  app.state<HeadStart>().when_found([window = app.get_window(kMainWindow)] {
    const auto sign_in = shell::Url::parse(sign_in_address());
    // A window that cannot get ready only loads a little later.
    if (window && sign_in) (void)window->prepare_for(*sign_in);
  });
}

}  // namespace lumora
