/*
 * Checks the latest press's age and clears it, so each press grants at most one popup.
 */
#include "common/user_activation.h"

namespace shell::backend::gtk {

bool UserActivation::consume(std::int64_t now) {
  const bool fresh = pressed_at_ && now - *pressed_at_ <= kActivationLifetime;
  pressed_at_.reset();
  return fresh;
}

}  // namespace shell::backend::gtk
