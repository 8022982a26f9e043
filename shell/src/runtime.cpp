#include "shell/runtime.h"

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>

#include <exception>
#include <thread>

#include "shell/fatal.h"

namespace shell::runtime {
namespace {

asio::thread_pool& pool() {
  // Never destroyed: the process ends without waiting for running tasks, and
  // a destructor here would join workers that may sit in a network wait.
  static auto* instance = new asio::thread_pool(std::max(2u, std::thread::hardware_concurrency()));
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
