// Runs libcurl transfers without blocking the caller's thread.
//
// A few transfer threads (one per core, at most 8), each looping on its own
// libcurl multi handle, carry every transfer of the process; callers only
// hand a transfer over and wait for its result. A multi handle is used by its
// own thread alone, so libcurl needs no locking of ours, and a caller's
// thread is never blocked by name lookups, connects or TLS handshakes.
#pragma once

#include <memory>

#include <asio/awaitable.hpp>
#include <curl/curl.h>

namespace lumora::probe {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// A fresh easy handle, or null. Thread-safe. The first call sets up
// libcurl's global state and raises the process's soft limit of open files
// to its hard limit, since every transfer in flight holds descriptors.
EasyHandle new_easy_handle();

// Runs `easy` (configured, not yet started) to its end on a transfer thread
// and yields libcurl's result code. The handle and `keep_alive` (whatever its
// callbacks and option lists point at) are released on the transfer thread
// after the last callback has run, before the result is given; from then on
// nothing of the transfer runs any more, so what its callbacks wrote may be
// read by the caller.
//
// Cancelling the awaiting operation (any cancellation type) ends the
// transfer at once, wherever it is, even inside a name lookup that never
// answers; the result is then CURLE_ABORTED_BY_CALLBACK. The cancellation
// handler only queues the request and wakes the transfer thread, so it is
// cheap wherever the signal is emitted. Throws only what Asio throws for an
// operation awaited after its task was cancelled, and bad_alloc.
asio::awaitable<CURLcode> run_transfer(EasyHandle easy, std::shared_ptr<void> keep_alive);

}  // namespace lumora::probe
