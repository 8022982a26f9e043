// The command dispatcher: the page's one command, `retry_connection`.
#pragma once

#include <functional>
#include <string_view>

#include <asio/awaitable.hpp>

#include "shell/app.h"

namespace lumora {

inline constexpr std::string_view kRetryConnection = "retry_connection";

// The work of one call, given the application handle of the calling page.
using CommandTask = std::function<asio::awaitable<bool>(shell::AppHandle)>;

// Takes a call only when its name is exactly `retry_connection` (same 16
// bytes: no case folding, trimming or prefix match) and runs `command` for
// it as a task of its own, answering the page when it finishes. Never waits.
shell::Dispatcher make_dispatcher(CommandTask command);

}  // namespace lumora
