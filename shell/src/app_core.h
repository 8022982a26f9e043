// The shell's private side of an application: what the public handles point
// at. Never destroyed while the loop runs; the process ends without tearing it
// down.
#pragma once

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform.h"
#include "shell/app.h"
#include "shell/assets.h"

namespace shell::detail {

struct WindowSlot {
  std::string label;
  std::unique_ptr<backend::NativeWindow> native;  // touched on the UI thread only
  std::atomic<bool> alive{true};
  // steady_clock ticks of the last return to the local page after a failed
  // load; kNever until there is one. Written on the UI thread, read anywhere.
  static constexpr auto kNever = std::numeric_limits<std::chrono::steady_clock::rep>::min();
  std::atomic<std::chrono::steady_clock::rep> last_failed_load_fallback{kNever};
};

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(Context context, StateRegistry registry, Dispatcher dispatcher, SetupStep setup,
          std::unique_ptr<backend::Platform> platform, backend::LocalOrigin origin);

  // UI thread: creates the declared windows, then runs the setup step.
  void start(App& app);

  std::shared_ptr<WindowSlot> find_window(std::string_view label) const;

  backend::Platform& platform() { return *platform_; }
  const StateRegistry& registry() const { return registry_; }
  const backend::LocalOrigin& origin() const { return origin_; }
  const PackageInfo& package() const { return context_.package; }

 private:
  void create_window(const WindowConfig& config);
  void handle_ipc(const std::shared_ptr<WindowSlot>& slot, backend::IpcMessage message);
  void forget_window(const std::shared_ptr<WindowSlot>& slot);

  Context context_;
  StateRegistry registry_;
  Dispatcher dispatcher_;
  SetupStep setup_;
  std::unique_ptr<backend::Platform> platform_;
  backend::LocalOrigin origin_;

  mutable std::mutex windows_mutex_;  // guards the list, not the windows
  std::vector<std::shared_ptr<WindowSlot>> windows_;
};

}  // namespace shell::detail
