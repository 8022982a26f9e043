#include "shell/runtime.h"

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>

#include <cstdlib>
#include <exception>
#include <thread>

#include "shell/fatal.h"

namespace shell::runtime {
namespace {

asio::thread_pool& pool() {
  // Never destroyed: an application ends with _exit, without waiting for
  // running tasks. A program that returns from main instead (a test) stops
  // the workers first, so that none is still finishing a handler while the
  // process tears itself down.
  static auto* instance = [] {
    auto* created = new asio::thread_pool(std::max(2u, std::thread::hardware_concurrency()));
    std::atexit([] {
      pool().stop();
      pool().join();
    });
    return created;
  }();
  return *instance;
}

}  // namespace

asio::any_io_executor executor() { return pool().get_executor(); }

void spawn_detached(asio::awaitable<void> task) {
  asio::co_spawn(executor(), std::move(task), [](std::exception_ptr error) {
    if (error) fatal("a background task failed with an exception");
  });
}

}  // namespace shell::runtime
