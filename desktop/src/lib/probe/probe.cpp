/*
 * Builds a probe target from the fixed sign-in address, the built-in roots and the process
 * environment, then awaits its probe.
 */
#include "probe.h"

#include "exchange.h"

namespace lumora {

std::string_view sign_in_address() { return "https://" LUMORA_LIVE_HOST "/auth/login"; }

asio::awaitable<bool> probe_live_site() {
  probe::ProbeTarget target{std::string(sign_in_address()), probe::builtin_roots(), {},
                            probe::process_environment()};
  co_return co_await probe::probe_target(std::move(target));
}

}  // namespace lumora
