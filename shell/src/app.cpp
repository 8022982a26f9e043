/*
 * Implements the application core and the public handles around it. Builder::build checks the
 * context's windows and the local scheme, then moves the state, dispatcher, setup step and
 * platform into a shared AppCore. App::run starts the platform loop, and the loop's start callback
 * creates the start-up windows and runs the setup step. AppCore keeps a mutex-guarded list of
 * window slots, and backend hooks reach the core and a slot only through weak pointers. Window and
 * AppHandle hold shared pointers to the core and a slot, and post any work on the native view to
 * the UI thread, where the slot's alive flag is checked again.
 */
#include "shell/app.h"

#include <unistd.h>

#include <cstdio>
#include <future>
#include <set>

#include "app_core.h"
#include "shell/marks.h"

namespace shell {
namespace detail {

AppCore::AppCore(Context context, StateRegistry registry, Dispatcher dispatcher, SetupStep setup,
                 std::unique_ptr<backend::Platform> platform, backend::LocalOrigin origin)
    : context_(std::move(context)),
      registry_(std::move(registry)),
      dispatcher_(std::move(dispatcher)),
      setup_(std::move(setup)),
      platform_(std::move(platform)),
      origin_(std::move(origin)) {}

void AppCore::start(App& app) {
  // Windows with create_at_start false are skipped. Setup runs only after the others exist, so a
  // get_window call made from setup finds them.
  for (const auto& config : context_.windows) {
    if (config.create_at_start) create_window(config);
  }
  mark("setup");
  if (auto status = setup_(app); !status) fatal("the setup step failed: " + status.error().message);
}

void AppCore::create_window(const WindowConfig& config) {
  auto slot = std::make_shared<WindowSlot>();
  slot->label = config.label;
  // The hooks hold weak pointers, so they never own the core or the slot. An event that arrives
  // after either is gone is dropped.
  std::weak_ptr<AppCore> weak_core = weak_from_this();
  std::weak_ptr<WindowSlot> weak_slot = slot;
  backend::WindowHooks hooks{
      .on_ipc =
          [weak_core, weak_slot](backend::IpcMessage message) {
            auto core = weak_core.lock();
            auto slot = weak_slot.lock();
            if (core && slot) core->handle_ipc(slot, std::move(message));
          },
      .on_destroyed =
          [weak_core, weak_slot] {
            auto core = weak_core.lock();
            auto slot = weak_slot.lock();
            if (core && slot) core->forget_window(slot);
          },
      .on_failed_load_fallback =
          [weak_slot] {
            if (auto slot = weak_slot.lock()) {
              // Stores the raw steady-clock tick count in the slot's field.
              // last_failed_load_fallback turns it back into a time point, or into nothing while
              // it still holds kNever.
              slot->last_failed_load_fallback = std::chrono::steady_clock::now().time_since_epoch().count();
            }
          },
  };
  auto native = platform_->create_window(config, context_.window_icon,
                                         origin_.url_for(config.start_page), std::move(hooks));
  if (!native) fatal("the window '" + config.label + "' could not be created: " + native.error().message);
  // The slot joins windows_ only once the native window exists, and a failed creation is fatal, so
  // the list never holds a slot without a native window.
  slot->native = std::move(native).value();
  std::lock_guard lock(windows_mutex_);
  windows_.push_back(std::move(slot));
}

void AppCore::forget_window(const std::shared_ptr<WindowSlot>& slot) {
  // Cleared before the slot leaves the list, so Window handles that still hold this slot report it
  // closed, and work already posted skips it.
  slot->alive = false;
  bool none_left = false;
  {
    std::lock_guard lock(windows_mutex_);
    std::erase(windows_, slot);
    none_left = windows_.empty();
  }
  // The web view is already being torn down by the toolkit; dropping our
  // wrapper later, on the loop, keeps us off its destruction path.
  platform_->post([slot] { slot->native.reset(); });
  // With two windows open, closing the first leaves one entry and the loop goes on; closing the
  // second empties the list and quits with status 0.
  if (none_left) platform_->quit(0);
}

std::shared_ptr<WindowSlot> AppCore::find_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  for (const auto& slot : windows_) {
    if (slot->label == label && slot->alive) return slot;
  }
  return nullptr;
}

void AppCore::handle_ipc(const std::shared_ptr<WindowSlot>& slot, backend::IpcMessage message) {
  std::weak_ptr<AppCore> weak_core = weak_from_this();
  // Answers are handed to the UI thread, whichever thread gives them.
  Reply::Sender send = [weak_core, answer = message.answer](bool resolved, std::string payload) {
    if (auto core = weak_core.lock()) {
      core->platform().post([answer, resolved, payload = std::move(payload)] {
        mark("answer", payload);
        answer(resolved, payload);
      });
    }
  };
  mark("call", message.command);
  // Built before the origin check, so a rejection goes through the same UI-thread send path. A
  // dispatcher that drops the reply unanswered makes the page see "command X not found".
  Reply reply(std::move(send), "command " + message.command + " not found");
  // A call from a page outside the local origin is rejected here, so the dispatcher never sees it.
  if (!origin_.contains(message.page_uri)) {
    reply.reject("commands can only be called from the application's own pages");
    return;
  }
  dispatcher_(Invoke{std::move(message.command), std::move(message.args_json),
                     Window(shared_from_this(), slot), AppHandle(shared_from_this()), std::move(reply)});
}

}  // namespace detail

// ---- Window -------------------------------------------------------------

Window::Window(std::shared_ptr<detail::AppCore> app, std::shared_ptr<detail::WindowSlot> slot)
    : app_(std::move(app)), slot_(std::move(slot)) {}

const std::string& Window::label() const { return slot_->label; }

Result<Url> Window::url() const {
  auto read = [slot = slot_]() -> std::optional<std::string> {
    if (!slot->alive || !slot->native) return std::nullopt;
    return slot->native->current_uri();
  };
  std::optional<std::string> text;
  // On the UI thread the read is done directly. Posting and then waiting here would block the very
  // loop that must run the posted read.
  if (app_->platform().on_ui_thread()) {
    text = read();
  } else {
    // The promise is shared with the posted closure, which may still run after this call has timed
    // out and returned.
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = answer->get_future();
    app_->platform().post([answer, read] { answer->set_value(read()); });
    // Bounded, so that a loop that has stopped cannot hang a worker for good.
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      return Error{"the window did not answer"};
    }
    text = future.get();
  }
  if (!text) return Error{"the window reports no address"};
  auto url = Url::parse(*text);
  if (!url) return Error{"the window's address does not parse: " + *text};
  return *url;
}

std::optional<std::chrono::steady_clock::time_point> Window::last_failed_load_fallback() const {
  const auto ticks = slot_->last_failed_load_fallback.load();
  if (ticks == detail::WindowSlot::kNever) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
}

Status Window::navigate(const Url& url) const {
  // This check only answers early. The window may close before the posted load runs, so the
  // closure checks alive and native again.
  if (!slot_->alive) return Error{"the window is closed"};
  mark("navigate", url.str());
  app_->platform().post([slot = slot_, text = url.str()] {
    if (slot->alive && slot->native) slot->native->load_uri(text);
  });
  return ok_status();
}

Status Window::prepare_for(const Url& url) const {
  if (!slot_->alive) return Error{"the window is closed"};
  app_->platform().post([slot = slot_, host = url.host()] {
    // An empty host, which url.h allows only in file URLs, leaves nothing to prepare, and the
    // request is ignored.
    if (slot->alive && slot->native && !host.empty()) slot->native->prepare_for(host);
  });
  return ok_status();
}

// ---- AppHandle, App -----------------------------------------------------

AppHandle::AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

std::optional<Window> AppHandle::get_window(std::string_view label) const {
  auto slot = core_->find_window(label);
  if (!slot) return std::nullopt;
  return Window(core_, std::move(slot));
}

const StateRegistry& AppHandle::registry() const { return core_->registry(); }

void App::run(RunCallback callback) {
  auto core = core_;
  // Capturing callback by reference holds, because run does not return before the Exit callback
  // has run and the process has ended.
  const int status = core->platform().run_loop([this, core, &callback] {
    core->start(*this);
    callback(handle(), RunEvent::Ready);
  });
  callback(handle(), RunEvent::Exit);
  // Flushes every output stream, since _exit skips the flushing that a normal exit would do.
  std::fflush(nullptr);
  // Running tasks are not waited for: end here, without static destructors.
  _exit(status);
}

// ---- Builder ------------------------------------------------------------

Builder::Builder()
    : dispatcher_([](Invoke) { return false; }), setup_([](App&) { return ok_status(); }) {}

Builder::~Builder() = default;

Builder& Builder::invoke_handler(Dispatcher dispatcher) {
  dispatcher_ = std::move(dispatcher);
  return *this;
}

Builder& Builder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

Builder& Builder::policies(Policies policies) {
  policies_ = policies;
  return *this;
}

Result<App> Builder::build(Context context) {
  std::set<std::string> labels;
  for (const auto& window : context.windows) {
    // A second window labelled "main" fails here, on its own entry.
    if (!labels.insert(window.label).second) return Error{"the window '" + window.label + "' is declared twice"};
    const std::string key = "/" + window.start_page;
    bool found = false;
    // The start page is looked up as a key with a leading slash: "index.html" must appear as
    // "/index.html".
    for (const auto& asset : context.assets) found = found || asset.key == key;
    if (!found) return Error{"the start page '" + window.start_page + "' is not among the built-in assets"};
  }
  // The local origin: the package's name as the scheme (never https).
  backend::LocalOrigin origin{context.package.name, "app"};
  // The scheme comes from the package name, so a name of "http", "https" or an empty name is
  // refused.
  if (origin.scheme == "https" || origin.scheme == "http" || origin.scheme.empty()) {
    return Error{"the package name cannot be used as the local scheme"};
  }

  auto platform = backend::make_platform();
  auto core_assets = std::make_shared<AssetServer>(context.assets, context.csp, context.script_hashes);
  backend::PlatformOptions options{
      .package = nullptr,
      .origin = origin,
      .serve = [core_assets](std::string_view path) { return core_assets->serve(path); },
      .global_bridge = context.global_bridge,
      .policies = policies_,
  };
  auto core = std::make_shared<detail::AppCore>(std::move(context), std::move(registry_), std::move(dispatcher_),
                                                std::move(setup_), std::move(platform), origin);
  // Set only now because the context has been moved into the core. The pointer refers to the
  // core's own package and stays valid while the core lives.
  options.package = &core->package();
  // A failed init returns its error, and the core is discarded with it.
  if (auto status = core->platform().init(options); !status) return status.error();
  return App(std::move(core));
}

}  // namespace shell
