// The program's start: assemble the application on the shell and give the
// main thread to its event loop.
#pragma once

namespace lumora {

// Call once, on the main thread. Never returns: the process ends when the
// main window closes, or at once with a message on standard error when the
// program cannot start.
[[noreturn]] void run();

}  // namespace lumora
