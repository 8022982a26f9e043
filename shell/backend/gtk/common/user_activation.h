// The presses of one view and the popup each lets its page open: the
// clock-free rule behind popup_activation.h. Any thread, one at a time.
#pragma once

#include <cstdint>
#include <optional>

namespace shell::backend::gtk {

// How long a press lets its page open a popup, in microseconds.
inline constexpr std::int64_t kActivationLifetime = 5'000'000;

// The presses of one view, on a clock the caller gives (microseconds).
class UserActivation {
 public:
  void press(std::int64_t now) { pressed_at_ = now; }
  // True once for the latest press, within kActivationLifetime of it.
  bool consume(std::int64_t now);

 private:
  std::optional<std::int64_t> pressed_at_;  // empty once used, or before any press
};

}  // namespace shell::backend::gtk
