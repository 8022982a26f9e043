// What a backend reports of the desktop's network; tasks hear of it through
// the public shell/network.h.
#pragma once

namespace shell::network {

// The network went away. Wakes every sleep_unless_lost. Any thread.
void report_loss();

}  // namespace shell::network
