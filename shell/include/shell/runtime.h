// The shared asynchronous runtime: one multi-threaded Asio pool per process,
// created on first use, with a worker per core. Commands answered
// asynchronously and detached tasks run on it.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

namespace shell::runtime {

// The runtime's executor. Thread-safe; the first call creates the pool.
asio::any_io_executor executor();

// Starts `task` on the runtime and returns at once. Nothing can wait for the
// task or stop it; it ends by itself or with the process. An exception that
// escapes the task is a program fault and is fatal.
void spawn_detached(asio::awaitable<void> task);

}  // namespace shell::runtime
