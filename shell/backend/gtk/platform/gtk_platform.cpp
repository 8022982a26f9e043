// The GTK 4 and WebKitGTK 6.0 backend: the platform, and the wiring of each
// window's web view to the units that decide what it may do.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <thread>

#include "platform.h"
#include "shell/marks.h"
#include "permissions/desktop_notifications.h"
#include "downloads/download_bar.h"
#include "downloads/downloads.h"
#include "recovery/failed_loads.h"
#include "view/find_bar.h"
#include "view/free_memory.h"
#include "view/launcher_count.h"
#include "local_page/ipc_bridge.h"
#include "local_page/local_page_exit.h"
#include "local_page/local_scheme.h"
#include "navigation/navigation_guard.h"
#include "navigation/navigation_policy.h"
#include "recovery/network_watch.h"
#include "navigation/outside_links.h"
#include "bench/paint_observer.h"
#include "bench/road_log.h"
#include "permissions/permission_prompt.h"
#include "permissions/permissions.h"
#include "navigation/popups.h"
#include "platform/render_node.h"
#include "view/page_keys.h"
#include "view/shortcuts.h"
#include "platform/single_instance.h"
#include "platform/spell_checking.h"
#include "local_page/start_view.h"
#include "storage/state_store.h"
#include "storage/web_data.h"
#include "transfer/drop.h"
#include "transfer/page_transfer.h"
#include "transfer/paste.h"
#include "recovery/web_process.h"
#include "view/window_chrome.h"
#include "view/window_memory.h"
#include "view/zoom.h"

namespace shell::backend {
namespace gtk {
namespace {

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// What a window's signal handlers share; freed with the window.
struct WindowState {
  WindowState(const LocalOrigin& origin, WindowHooks window_hooks)
      : hooks(std::move(window_hooks)), guard(origin, NavigationGuard::LocalPages::AllowedWhenShellAsks) {}
  WindowHooks hooks;
  NavigationGuard guard;
  BridgeEnds bridge;
  WebKitWebView* view = nullptr;
  std::unique_ptr<StartView> start;  // the start page, until the main view commits
  std::unique_ptr<DownloadBar> download_bar;
  std::unique_ptr<FindBar> find_bar;
  PermissionPrompt prompt;
};

class GtkNativeWindow final : public NativeWindow {
 public:
  GtkNativeWindow(WebKitWebView* view, WindowState* state) : view_(view), state_(state) {
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
  ~GtkNativeWindow() override {
    if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }

  // What the window shows: the start page while it stands in for the main
  // view.
  std::optional<std::string> current_uri() override {
    WebKitWebView* shown = view_ && state_->start->view() ? state_->start->view() : view_;
    const char* uri = shown ? webkit_web_view_get_uri(shown) : nullptr;
    if (!uri) return std::nullopt;
    return std::string(uri);
  }

  void load_uri(const std::string& uri) override {
    if (!view_) return;  // the view is gone, and so is the state
    const bool local = state_->guard.origin().contains(uri.c_str());
    if (local && state_->start->view()) return state_->start->load(uri);
    if (!local && state_->guard.shows_local_page()) leave_local_page_uncached(view_, state_->guard.origin());
    state_->guard.expect_shell_load(uri);
    mark("load", uri);
    webkit_web_view_load_uri(view_, uri.c_str());
  }

  void prepare_for(const std::string& host) override {
    if (!view_) return;
    mark("prepare", host);
    webkit_network_session_prefetch_dns(webkit_web_view_get_network_session(view_), host.c_str());
    state_->start->warm_main_view();
  }

 private:
  WebKitWebView* view_;
  WindowState* state_;  // lives as long as the view
};

void on_destroy(GtkWidget*, gpointer data) { static_cast<WindowState*>(data)->hooks.on_destroyed(); }

void free_window_state(gpointer data, GClosure*) { delete static_cast<WindowState*>(data); }

class GtkPlatform final : public Platform {
 public:
  Status init(const PlatformOptions& options) override {
    options_ = options;
    ui_thread_ = std::this_thread::get_id();
    // The program name gives the window its class (and its app id on
    // Wayland), so the desktop can match it to the installed entry.
    g_set_prgname(options.package->identifier.c_str());
    g_set_application_name(options.package->product_name.c_str());
    if (!gtk_init_check()) {
      return Error{"cannot open a display: no graphical session (DISPLAY or WAYLAND_DISPLAY) was found"};
    }
    observe_road();  // a no-op unless built for bench/
    // One instance per user: a later start only brings the first one's
    // window forward, and touches none of the data (run_loop ends at once).
    instance_ = SingleInstance::claim(options.package->identifier);
    if (instance_->another_took_over()) return ok_status();
    notifications_ = std::make_unique<DesktopNotifications>(instance_->application(), options.package->identifier);
    launcher_count_ = std::make_unique<LauncherCount>(instance_->application(), options.package->identifier);

    // The web view keeps the site's cookies and storage between runs in the
    // user's data and cache folders, named after the identifier.
    auto session = open_persistent_session(options.package->identifier);
    if (!session) return session.error();
    session_ = session.value();
    downloads_.watch(session_);
    Downloads::sweep_leftovers();  // of a crash or a kill, off the path to the first paint
    // The shell's own state between runs, beside the web view's data.
    store_ = std::make_unique<StateStore>(StateStore::file_for(options.package->identifier));
    permissions_ = std::make_unique<Permissions>(*store_);
    permissions_->remember_notifications_in(webkit_web_context_get_default());
    zoom_ = std::make_unique<SiteZoom>(*store_, options_.origin);

    settings_ = webkit_settings_new();
    Permissions::enable_capture(settings_);
    // Without a GPU, WebKit's compositing runs on a GL emulated in software:
    // every frame of the page goes through it on the CPU, which costs about
    // a third more CPU and tens of MiB more than painting the page directly.
    // GTK's drawing of the window would run on it too.
    if (!has_gpu_render_node()) {
      webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      draw_windows_without_gl(gdk_display_get_default());
    }
    register_local_scheme(webkit_web_context_get_default(), options_.origin, options.serve);
    network_ = std::make_unique<NetworkWatch>(g_network_monitor_get_default());
    enable_spell_checking(webkit_web_context_get_default());
    mark("platform-ready");
    return ok_status();
  }

  Result<std::unique_ptr<NativeWindow>> create_window(const WindowConfig& config, const Icon& icon,
                                                      const std::string& start_uri, WindowHooks hooks) override {
    auto* state = new WindowState(options_.origin, std::move(hooks));
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    if (options_.global_bridge) {
      state->bridge = BridgeEnds{
          .page_uri = [state] { return state->guard.committed(); },
          .deliver = [state](IpcMessage message) { state->hooks.on_ipc(std::move(message)); },
      };
      install_bridge(manager, options_.origin, &state->bridge);
    }
    install_transfer_helper(manager);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                              "network-session", session_for(config), "user-content-manager",
                                              manager, "settings", settings_, nullptr));
    g_object_unref(manager);
    state->view = view;
    state->guard.watch(view);
    restart_when_web_process_ends(view, state->guard, start_uri, web_process_restarts_);
    fall_back_on_failed_loads(view, state->guard, start_uri, [state] {
      if (state->hooks.on_failed_load_fallback) state->hooks.on_failed_load_fallback();
    });
    zoom_->follow(view);
    carry_pastes(view);
    carry_drops(view);
    observe_first_paint(view);  // a no-op unless built for bench/
    release_free_memory_after_navigations(view);

    GtkWidget* window = gtk_window_new();
    instance_->adopt(GTK_WINDOW(window));
    network_->reload_local_page_on_return(view, state->guard);
    WebKitWebView* start_view = add_start_view(*state, config, window, start_uri);
    // The size and maximized state it was last closed in, when known.
    const WindowConfig opening = recall_window(*store_, config);
    remember_window_on_close(GTK_WINDOW(window), *store_, config.label);
    // The page, and under it the bars that take room of their own.
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    gtk_box_append(GTK_BOX(content), state->prompt.widget());
    state->find_bar = std::make_unique<FindBar>(view, options_.origin);
    gtk_box_append(GTK_BOX(content), state->find_bar->widget());
    gtk_box_append(GTK_BOX(content), state->start->widget());
    permissions_->watch(view, state->guard, state->prompt);
    notifications_->watch(view);
    launcher_count_->follow(view, state->guard);  // popups' titles do not count
    state->download_bar = std::make_unique<DownloadBar>(view);
    gtk_box_append(GTK_BOX(content), state->download_bar->widget());
    gtk_window_set_child(GTK_WINDOW(window), content);
    set_background(window, view, config.background_color);
    add_browser_keys(window, view, state->guard, *zoom_);
    add_page_keys(GTK_WINDOW(window), view, options_.origin, *state->find_bar);
    dress_window(GTK_WINDOW(window), icon, opening.center, static_cast<int>(opening.width),
                 static_cast<int>(opening.height));
    g_signal_connect_data(window, "destroy", G_CALLBACK(on_destroy), state, free_window_state, GConnectFlags(0));

    follow_navigation_policy(view, state->guard);
    open_menu_links_outside(view, options_.origin);
    open_popups_from(view, options_.origin);

    auto native = std::make_unique<GtkNativeWindow>(view, state);
    native->load_uri(start_uri);
    apply_window_declaration(GTK_WINDOW(window), state->start->widget(), opening);
    gtk_widget_grab_focus(GTK_WIDGET(start_view));
    return std::unique_ptr<NativeWindow>(std::move(native));
  }

  void post(std::function<void()> task) override {
    // g_idle_add, not g_main_context_invoke: the latter runs the task on the
    // caller's stack when the loop is not running.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)), delete_posted);
  }

  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }

  int run_loop(std::function<void()> first) override {
    if (instance_->another_took_over()) return 0;  // nothing of ours to show
    loop_ = g_main_loop_new(nullptr, FALSE);
    post(std::move(first));
    g_main_loop_run(loop_);
    downloads_.abandon_all();  // the main window closed: no partial file outlives the process
    return exit_status_;
  }

  void quit(int status) override {
    exit_status_ = status;
    if (loop_) g_main_loop_quit(loop_);
  }

 private:
  // The start page's own view (start_view.h), over the main view.
  WebKitWebView* add_start_view(WindowState& state, const WindowConfig& config, GtkWidget* window,
                                const std::string& start_uri) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                              "network-session", session_for(config), "user-content-manager",
                                              manager, "settings", settings_, nullptr));
    state.start = std::make_unique<StartView>(view, state.view, options_.origin);
    if (options_.global_bridge) {
      StartView& start = *state.start;
      start.bridge() = BridgeEnds{
          .page_uri = [&start] { return start.guard().committed(); },
          .deliver = [&state](IpcMessage message) { state.hooks.on_ipc(std::move(message)); },
      };
      install_bridge(manager, options_.origin, &start.bridge());
    }
    g_object_unref(manager);
    restart_when_web_process_ends(view, state.start->guard(), start_uri, web_process_restarts_);
    network_->reload_local_page_on_return(view, state.start->guard());
    observe_first_paint(view);  // a no-op unless built for bench/
    set_background(window, view, config.background_color);
    add_browser_keys(GTK_WIDGET(view), view, state.start->guard(), *zoom_);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    return view;
  }

  WebKitNetworkSession* session_for(const WindowConfig& config) {
    if (!config.private_browsing) return session_;
    if (!ephemeral_session_) {
      ephemeral_session_ = webkit_network_session_new_ephemeral();
      downloads_.watch(ephemeral_session_);
    }
    return ephemeral_session_;
  }

  PlatformOptions options_;
  std::thread::id ui_thread_;
  WebKitNetworkSession* session_ = nullptr;            // keeps data between runs
  WebKitNetworkSession* ephemeral_session_ = nullptr;  // for private windows
  WebKitSettings* settings_ = nullptr;                 // shared by every view
  std::unique_ptr<StateStore> store_;                  // the shell's state between runs
  Downloads downloads_;                                // of every session's views
  std::unique_ptr<Permissions> permissions_;           // the user's answers to sites
  std::unique_ptr<DesktopNotifications> notifications_;  // sites' notifications on the desktop
  std::unique_ptr<LauncherCount> launcher_count_;      // the main windows' unread count
  std::unique_ptr<SiteZoom> zoom_;                     // one level for the remote site
  std::unique_ptr<SingleInstance> instance_;           // this user's one running instance
  std::unique_ptr<NetworkWatch> network_;              // the desktop's network monitor
  // A page that brings its process down at once must not loop for ever.
  RestartBudget web_process_restarts_{3, std::chrono::minutes(1)};
  GMainLoop* loop_ = nullptr;
  int exit_status_ = 0;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Platform> make_platform() { return std::make_unique<gtk::GtkPlatform>(); }

}  // namespace shell::backend
