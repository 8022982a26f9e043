// Calls from pages to native commands. A page calls
// `window.__SHELL__.core.invoke(name, args)`, which returns a promise; the
// shell hands each call to the application's dispatcher as an Invoke.
//
// Only the local pages can call: the bridge is put into top-level pages of
// the local origin only, its message channel lives in a script world that
// remote pages do not have, and a call whose web view does not show a local
// page is rejected before the dispatcher sees it.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>

#include "shell/app_handle.h"
#include "shell/runtime.h"
#include "shell/window.h"

namespace shell {

// The channel for the answer to one call. Move-only; answer at most once,
// from any thread. A reply dropped unanswered rejects the call with the
// shell's "unknown command" message, so a page never waits forever.
class Reply {
 public:
  using Sender = std::function<void(bool resolved, std::string payload)>;
  Reply(Sender send, std::string unanswered_message);
  Reply(Reply&&) noexcept;
  Reply& operator=(Reply&&) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void resolve_json(std::string json);  // `json` is a JSON text
  void resolve(bool value) { resolve_json(value ? "true" : "false"); }
  void reject(std::string message);

 private:
  Sender send_;
  std::string unanswered_message_;
};

struct Invoke {
  std::string command;
  std::string args_json;  // the page's arguments as JSON, "{}" when none
  Window webview;         // the window of the calling page
  AppHandle app;          // the application the page belongs to
  Reply reply;
};

// Called on the UI thread for every call; must not block. True when it took
// the call; false leaves the call unanswered, and the shell rejects it.
using Dispatcher = std::function<bool(Invoke)>;

// Runs `task` on the shared runtime as a task of its own, does not wait for
// it, and sends its boolean result to the calling page when it finishes.
inline void respond_async(Reply reply, asio::awaitable<bool> task) {
  asio::co_spawn(runtime::executor(), std::move(task),
                 [reply = std::move(reply)](std::exception_ptr error, bool value) mutable {
                   if (error) {
                     reply.reject("the command failed");
                   } else {
                     reply.resolve(value);
                   }
                 });
}

}  // namespace shell
