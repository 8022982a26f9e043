/*
 * Prints the message to stderr and exits with status 1, skipping atexit handlers.
 */
#include "shell/fatal.h"

#include <unistd.h>

#include <cstdio>

namespace shell {

void fatal(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  _exit(1);
}

}  // namespace shell
