// Assembling and running an application: a builder collects managed state,
// the command dispatcher and a setup step; the built application creates the
// declared windows when its event loop starts and then runs the setup step.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "shell/app_handle.h"
#include "shell/context.h"
#include "shell/ipc.h"
#include "shell/policies.h"
#include "shell/result.h"
#include "shell/state.h"
#include "shell/window.h"

namespace shell {

class App;

// Called once on the UI thread, after the declared windows exist and before
// the loop serves anything else. An error is fatal.
using SetupStep = std::function<Status(App&)>;

enum class RunEvent { Ready, Exit };
using RunCallback = std::function<void(const AppHandle&, RunEvent)>;

class App {
 public:
  AppHandle handle() const { return AppHandle(core_); }
  std::optional<Window> get_window(std::string_view label) const { return handle().get_window(label); }
  template <class T>
  T& state() const {
    return handle().state<T>();
  }

  // Runs the event loop on the calling thread, which must be the one that
  // built the application. Never returns: when the last window closes the
  // process ends with the loop's exit status, without waiting for tasks.
  // When the application already runs in the user's session (its identifier
  // is taken on the session bus), that instance is asked to show its window
  // and this one ends here at once with status 0, having opened nothing.
  [[noreturn]] void run(RunCallback callback);

 private:
  friend class Builder;
  explicit App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::AppCore> core_;
};

class Builder {
 public:
  Builder();  // no state, a dispatcher that takes nothing, a setup that does nothing
  ~Builder();

  // Registers a T built from `args`; a second T is fatal.
  template <class T, class... Args>
  Builder& manage(Args&&... args) {
    registry_.manage(std::make_shared<T>(std::forward<Args>(args)...));
    return *this;
  }
  Builder& invoke_handler(Dispatcher dispatcher);
  Builder& setup(SetupStep step);
  // What the windows do beyond what every window must (shell/policies.h);
  // the defaults unless set.
  Builder& policies(Policies policies);

  // Fails when the context is unusable (no window declared twice, every start
  // page in the assets) or the windowing system cannot be reached.
  Result<App> build(Context context);

 private:
  StateRegistry registry_;
  Dispatcher dispatcher_;
  SetupStep setup_;
  Policies policies_;
};

}  // namespace shell
