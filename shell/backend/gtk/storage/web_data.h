// Where the web view keeps a user's browsing data (cookies, storage, cache)
// between runs, and who may read it: that data holds the user's sign-in, so
// its folders are the user's alone (0700) and the cookie database 0600.
#pragma once

#include <webkit/webkit.h>

#include <string>

#include "shell/result.h"

namespace shell::backend::gtk {

// Makes (or tightens) `path` as a folder only its owner can enter, and checks
// that files can be made in it. The error names the path and the reason.
Status make_private_folder(const std::string& path);

// Makes `path` a file only its owner can read, creating it empty if missing.
Status make_private_file(const std::string& path);

// The network session that keeps data between runs, in the user's data and
// cache folders named `folder_name`, with cookies in SQLite. UI thread.
Result<WebKitNetworkSession*> open_persistent_session(const std::string& folder_name);

}  // namespace shell::backend::gtk
