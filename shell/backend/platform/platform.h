// The narrow interface between the shell's core and a windowing backend
// (GTK with WebKitGTK here; WebView2 on Windows would be a second one).
// Everything here runs on the UI thread unless it says otherwise.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/assets.h"
#include "shell/context.h"
#include "shell/policies.h"
#include "shell/result.h"

namespace shell::backend {

// Where the built-in assets are served, e.g. "lumora://app/". Never https.
struct LocalOrigin {
  std::string scheme;
  std::string host;
  std::string url_for(std::string_view path) const {  // path without "/"
    return scheme + "://" + host + "/" + std::string(path);
  }
  // Whether `uri` is an address of this origin: the same scheme and host,
  // compared parsed (the host's case is the page's to choose). The one test
  // of "is this a local page" for the whole shell.
  bool contains(const char* uri) const;
  bool contains(const std::optional<std::string>& uri) const { return uri && contains(uri->c_str()); }
};

struct IpcMessage {
  std::string command;
  std::string args_json;
  std::optional<std::string> page_uri;  // what the web view showed on arrival
  // Answers the page: resolved with a JSON text, or rejected with a message.
  std::function<void(bool resolved, std::string payload)> answer;
};

// What the core gives a window to call back into it.
struct WindowHooks {
  std::function<void(IpcMessage)> on_ipc;
  std::function<void()> on_destroyed;
  // The window went back to its local page because a remote page failed to
  // load (a network or TLS error).
  std::function<void()> on_failed_load_fallback;
};

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual std::optional<std::string> current_uri() = 0;
  virtual void load_uri(const std::string& uri) = 0;
  // Gets ready to show a page of `host` soon, loading nothing from it.
  virtual void prepare_for(const std::string& host) = 0;
};

struct PlatformOptions {
  const PackageInfo* package = nullptr;
  LocalOrigin origin;
  std::function<AssetResponse(std::string_view path)> serve;  // any thread
  bool global_bridge = false;
  Policies policies;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Connects to the windowing system; fails when there is no display.
  virtual Status init(const PlatformOptions& options) = 0;

  virtual Result<std::unique_ptr<NativeWindow>> create_window(const WindowConfig& config,
                                                              const Icon& icon,
                                                              const std::string& start_uri,
                                                              WindowHooks hooks) = 0;

  // Any thread: runs `task` on the UI thread soon, never on the caller's
  // stack (even before the loop runs).
  virtual void post(std::function<void()> task) = 0;
  virtual bool on_ui_thread() const = 0;

  // Runs `first` once the loop is running, then serves until quit().
  virtual int run_loop(std::function<void()> first) = 0;
  virtual void quit(int status) = 0;
};

// The backend compiled into this build.
std::unique_ptr<Platform> make_platform();

}  // namespace shell::backend
