// The address at which the main window showed the built-in page at start-up;
// the watchdog sends the window back there.
#pragma once

#include <mutex>
#include <optional>

#include "shell/url.h"

namespace lumora {

struct LocalPage {
  // Held only to copy the address in or out: never across a wait, a probe
  // or a navigation request.
  std::mutex lock;
  // Written once by the setup step; empty when start-up could not read the
  // window's address.
  std::optional<shell::Url> url;
};

}  // namespace lumora
