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

namespace {

// When the site answers, the main window gets ready to show it while the
// page still loads.
asio::awaitable<bool> probe_and_prepare(std::optional<shell::Window> window) {
  const bool answered = co_await probe_live_site();
  const auto sign_in = shell::Url::parse(sign_in_address());
  // A window that cannot get ready only loads a little later.
  if (answered && window && sign_in) (void)window->prepare_for(*sign_in);
  co_return answered;
}

}  // namespace

void begin_head_start(shell::App& app) {
  app.state<HeadStart>().begin([window = app.get_window(kMainWindow)] { return probe_and_prepare(window); });
}

}  // namespace lumora
