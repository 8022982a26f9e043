// A handle to one of the application's windows. Copyable and cheap; it does
// not keep the window open: once the user closes it, every operation fails
// with an error value.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "shell/result.h"
#include "shell/url.h"

namespace shell {

namespace detail {
class AppCore;
struct WindowSlot;
}  // namespace detail

class Window {
 public:
  Window(std::shared_ptr<detail::AppCore> app, std::shared_ptr<detail::WindowSlot> slot);

  const std::string& label() const;

  // The address that the window's web view reports, parsed. Fails when the
  // window is gone, reports no address, or the address does not parse. Any
  // thread: off the UI thread it asks the UI thread and blocks until it
  // answers (at most a few seconds, so a stopped loop cannot hang a worker).
  Result<Url> url() const;

  // Asks the web view to load `url`. Any thread: the request is posted to the
  // UI thread and not waited for; success means it was accepted (the window
  // exists), not that anything loaded.
  Status navigate(const Url& url) const;

  // Gets the window ready to show `url` soon, so that a navigation there
  // waits for less: the web view looks the host up, and starts the web
  // process that the page will need while the window still shows its start
  // page. Loads nothing from the address. Any thread: posted to the UI thread
  // and not waited for, like navigate().
  Status prepare_for(const Url& url) const;

  // When the window last went back to its local page by itself because a
  // remote page failed to load (a network or TLS error, not a stop, a
  // download or a refused navigation), or nothing if it never did. The shell
  // does that instead of showing the engine's error page; an app can use the
  // time to hold off its next attempt. Any thread, without blocking.
  std::optional<std::chrono::steady_clock::time_point> last_failed_load_fallback() const;

 private:
  std::shared_ptr<detail::AppCore> app_;
  std::shared_ptr<detail::WindowSlot> slot_;
};

}  // namespace shell
