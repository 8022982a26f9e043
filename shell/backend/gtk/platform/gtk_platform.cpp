// The GTK 4 and WebKitGTK 6.0 backend: the platform, its windows, and what
// every view shares. Each view is wired in wiring/view_wiring.cpp.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <thread>

#include "bench/road_log.h"
#include "downloads/downloads.h"
#include "local_page/local_page_exit.h"
#include "local_page/local_scheme.h"
#include "local_page/start_view.h"
#include "permissions/desktop_notifications.h"
#include "permissions/permissions.h"
#include "platform.h"
#include "platform/desktop_style.h"
#include "platform/render_node.h"
#include "platform/single_instance.h"
#include "platform/spell_checking.h"
#include "shell/marks.h"
#include "recovery/network_watch.h"
#include "recovery/restart_budget.h"
#include "storage/state_store.h"
#include "storage/web_data.h"
#include "window/launcher_count.h"
#include "wiring/view_wiring.h"
#include "window/window_chrome.h"
#include "window/window_frame.h"
#include "window/window_memory.h"
#include "page_tools/zoom.h"

namespace shell::backend {
namespace gtk {
namespace {

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// The core's handle on a window: its main view, and the start view over it
// at start-up.
class GtkNativeWindow final : public NativeWindow {
 public:
  explicit GtkNativeWindow(WebKitWebView* view) : view_(view) {
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
  ~GtkNativeWindow() override {
    if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }

  // What the window shows: the local page while the start view stands in
  // for the main view.
  std::optional<std::string> current_uri() override {
    WebKitWebView* shown = view_ && start().view() ? start().view() : view_;
    const char* uri = shown ? webkit_web_view_get_uri(shown) : nullptr;
    if (!uri) return std::nullopt;
    return std::string(uri);
  }

  void load_uri(const std::string& uri) override {
    if (!view_) return;  // the view is gone, and so is its state
    ViewState& main = *view_state_of(view_);
    const bool local = main.guard.origin().contains(uri.c_str());
    if (local && start().view()) return start().load(uri);
    if (!local) leave_local_page_uncached(main);
    start().hand_over();
    mark("load", uri);
    main.guard.load_shell_page(uri);
  }

  void prepare_for(const std::string& host) override {
    if (!view_) return;
    mark("prepare", host);
    webkit_network_session_prefetch_dns(webkit_web_view_get_network_session(view_), host.c_str());
    if (view_state_of(view_)->services.policies.warm_up_main_view) start().warm_main_view(host);
  }

 private:
  StartView& start() { return *view_state_of(view_)->window->start; }  // while the view lives

  WebKitWebView* view_;  // weak
};

// The toplevel holds its parts too: it may outlive its views.
using HeldParts = std::shared_ptr<WindowParts>;
void on_destroy(GtkWidget*, gpointer data) { (*static_cast<HeldParts*>(data))->hooks.on_destroyed(); }
void release_parts(gpointer data, GClosure*) { delete static_cast<HeldParts*>(data); }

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
    mark("step", "toolkit");
    // One instance per user: a later start only brings the first one's
    // window forward, and touches none of the data (run_loop ends at once).
    instance_ = SingleInstance::claim(options.package->identifier);
    if (instance_->another_took_over()) return ok_status();
    mark("step", "bus name");
    follow_desktop_style(gtk_settings_get_default());  // answers later: never before the first paint
    notifications_ = std::make_unique<DesktopNotifications>(instance_->application(), options.package->identifier);
    launcher_count_ = std::make_unique<LauncherCount>(instance_->application(), options.package->identifier);
    mark("step", "desktop services");

    // The web view keeps the site's cookies and storage between runs in the
    // user's data and cache folders, named after the identifier.
    auto session = open_persistent_session(options.package->identifier);
    if (!session) return session.error();
    session_ = session.value();
    mark("step", "session");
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
    const auto& crashes = options_.policies.crash_restarts;
    web_process_restarts_ = std::make_unique<RestartBudget>(static_cast<std::size_t>(std::max(crashes.most, 0)),
                                                            crashes.within);
    services_ = std::make_unique<ViewServices>(ViewServices{
        .origin = options_.origin,
        .global_bridge = options_.global_bridge,
        .policies = options_.policies,
        .zoom = *zoom_,
        .permissions = *permissions_,
        .notifications = *notifications_,
        .launcher_count = *launcher_count_,
        .network = *network_,
        .web_process_restarts = *web_process_restarts_,
        .wire = wire_view,
    });
    mark("platform-ready");
    return ok_status();
  }

  Result<std::unique_ptr<NativeWindow>> create_window(const WindowConfig& config, const Icon& icon,
                                                      const std::string& start_uri, WindowHooks hooks) override {
    auto parts = make_window_parts();
    parts->hooks = std::move(hooks);
    parts->background = config.background_color;
    parts->icon = icon;
    parts->declared_width = static_cast<int>(config.width);
    parts->declared_height = static_cast<int>(config.height);
    GtkWidget* window = parts->window;
    instance_->adopt(GTK_WINDOW(window));
    mark("step", "window");

    // The start view asks the engine for its web process first: what the
    // window holds besides is made while that process starts.
    WebKitWebView* start_view = new_view(config);
    ViewState& start = attach_view_state(start_view, ViewRole::Start, *services_, parts);
    start.local_page = start_uri;
    parts->start = std::make_shared<StartView>(start);
    wire_view(start);
    const bool local_start = start.guard.origin().contains(start_uri.c_str());
    mark("step", "start view");
    if (local_start) parts->start->load(start_uri);

    WebKitWebView* view = new_view(config);
    ViewState& main = attach_view_state(view, ViewRole::Main, *services_, parts);
    main.local_page = start_uri;
    parts->start->add_main_view(view);
    wire_view(main);
    mark("step", "main view");

    // The size and maximized state it was last closed in, when known.
    const WindowConfig opening = recall_window(*store_, config);
    remember_window_on_close(GTK_WINDOW(window), *store_, config.label);
    // The page, and around it the bars its views' rows made.
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(start_view), TRUE);
    frame_page(*parts, parts->start->widget());
    dress_window(GTK_WINDOW(window), icon, opening.center, static_cast<int>(opening.width),
                 static_cast<int>(opening.height));
    g_signal_connect_data(window, "destroy", G_CALLBACK(on_destroy), new HeldParts(parts), release_parts,
                          GConnectFlags(0));

    auto native = std::make_unique<GtkNativeWindow>(view);
    if (!local_start) native->load_uri(start_uri);
    apply_window_declaration(GTK_WINDOW(window), parts->start->widget(), opening);
    gtk_widget_grab_focus(GTK_WIDGET(start_view));
    mark("step", "shown");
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
  // A view of the window, with a content manager of its own for the bridge.
  WebKitWebView* new_view(const WindowConfig& config) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                              "network-session", session_for(config), "user-content-manager",
                                              manager, "settings", settings_, nullptr));
    g_object_unref(manager);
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
  std::unique_ptr<RestartBudget> web_process_restarts_;  // of every view, as the policy says
  std::unique_ptr<ViewServices> services_;  // what every view is wired with
  GMainLoop* loop_ = nullptr;
  int exit_status_ = 0;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Platform> make_platform() { return std::make_unique<gtk::GtkPlatform>(); }

}  // namespace shell::backend
