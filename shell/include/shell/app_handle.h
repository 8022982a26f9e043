// The running application as tasks see it: copyable, usable from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "shell/state.h"
#include "shell/window.h"

namespace shell {

namespace detail {
class AppCore;
}

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::AppCore> core);

  // The window with this label, or nothing (never created, or closed).
  std::optional<Window> get_window(std::string_view label) const;

  // The managed value of type T; fatal if none was registered.
  template <class T>
  T& state() const {
    return registry().get<T>();
  }

 private:
  const StateRegistry& registry() const;
  std::shared_ptr<detail::AppCore> core_;
};

}  // namespace shell
