#include "dispatcher.h"

namespace lumora {

shell::Dispatcher make_dispatcher(CommandTask command) {
  return [command = std::move(command)](shell::Invoke call) {
    if (call.command != kRetryConnection) return false;  // the shell rejects it to the page
    shell::respond_async(std::move(call.reply), command(std::move(call.app)));
    return true;
  };
}

}  // namespace lumora
