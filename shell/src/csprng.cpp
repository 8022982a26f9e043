/*
 * Fills a buffer from getrandom, looping over short reads and interrupted calls, and ends the
 * process on any other failure.
 */
#include "csprng.h"

#include <sys/random.h>

#include <cerrno>

#include "shell/fatal.h"

namespace shell::detail {

void random_bytes(std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      fatal("the system's random number generator is unavailable");
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
}

}  // namespace shell::detail
