// The GTK 4 and WebKitGTK 6.0 backend.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <thread>

#include "../platform.h"
#include "shell/url.h"
#include "bridge_scripts.h"
#include "free_memory.h"
#include "paint_observer.h"
#include "render_node.h"
#include "x11_placement.h"

namespace shell::backend {
namespace gtk {
namespace {

// ---- posting to the loop ----------------------------------------------

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// ---- the local scheme ---------------------------------------------------

struct SchemeContext {
  std::function<AssetResponse(std::string_view)> serve;
};

void serve_local_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& context = *static_cast<SchemeContext*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetResponse asset = context.serve(path ? path : "/");

  GBytes* bytes = g_bytes_new(asset.body.data(), asset.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(asset.status),
                                        asset.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
  // Once headers are set WebKit takes the type from them alone, so
  // Content-Type must be among them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
  if (!asset.csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", asset.csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- one window ---------------------------------------------------------

// Only the shell may bring a window to the local origin from elsewhere: a
// remote page that sent the window to the built-in pages could make them
// call their commands.
struct NavigationGuard {
  std::string shell_load;  // the address the shell last asked for, until it is decided
};

bool is_local(const LocalOrigin& origin, const char* uri) {
  const auto url = uri ? Url::parse(uri) : std::nullopt;
  return url && url->scheme() == origin.scheme && equals_ignore_case(url->host(), origin.host);
}

std::string normalized(const char* uri) {
  const auto url = uri ? Url::parse(uri) : std::nullopt;
  return url ? url->str() : std::string();
}

class GtkNativeWindow final : public NativeWindow {
 public:
  GtkNativeWindow(WebKitWebView* view, std::shared_ptr<NavigationGuard> guard)
      : view_(view), guard_(std::move(guard)) {
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
  ~GtkNativeWindow() override {
    if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }

  std::optional<std::string> current_uri() override {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    if (!uri) return std::nullopt;
    return std::string(uri);
  }

  void load_uri(const std::string& uri) override {
    if (!view_) return;
    guard_->shell_load = normalized(uri.c_str());
    webkit_web_view_load_uri(view_, uri.c_str());
  }

 private:
  WebKitWebView* view_;
  std::shared_ptr<NavigationGuard> guard_;
};

// What the window's signal handlers need; freed with the window.
struct WindowState {
  WindowHooks hooks;
  std::shared_ptr<NavigationGuard> guard;
  WebKitWebView* view = nullptr;
  const PlatformOptions* options = nullptr;
  Icon icon;
  bool center = false;
  int width = 0, height = 0;
};

void answer_message(WebKitScriptMessageReply* reply, JSCContext* context, bool resolved,
                    const std::string& payload) {
  if (resolved) {
    JSCValue* value = jsc_value_new_string(context, payload.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(reply, payload.c_str());
  }
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  JSCContext* context = jsc_value_get_context(value);
  auto string_property = [value](const char* name) {
    std::string text;
    if (jsc_value_is_object(value)) {
      JSCValue* property = jsc_value_object_get_property(value, name);
      if (jsc_value_is_string(property)) {
        // As bytes, not as a C string: a name with a NUL in it must not
        // reach the dispatcher cut short at the NUL.
        GBytes* bytes = jsc_value_to_string_as_bytes(property);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        if (data) text.assign(data, size);
        g_bytes_unref(bytes);
      }
      g_object_unref(property);
    }
    return text;
  };

  IpcMessage message;
  message.command = string_property("command");
  message.args_json = string_property("args");
  if (message.args_json.empty()) message.args_json = "{}";
  if (const char* uri = webkit_web_view_get_uri(state->view)) message.page_uri = uri;

  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  auto held = std::shared_ptr<WebKitScriptMessageReply>(reply, webkit_script_message_reply_unref);
  auto held_context = std::shared_ptr<JSCContext>(context, g_object_unref);
  message.answer = [held, held_context](bool resolved, std::string payload) {
    answer_message(held.get(), held_context.get(), resolved, payload);
  };
  state->hooks.on_ipc(std::move(message));
  return TRUE;  // answered, now or later
}

void install_bridge(WebKitUserContentManager* manager, const LocalOrigin& origin, WindowState* state) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandler, kBridgeWorld);
  g_signal_connect(manager, "script-message-with-reply-received::shell", G_CALLBACK(on_script_message), state);

  // Only the local origin's top-level pages get the bridge.
  const std::string pattern = origin.scheme + "://" + origin.host + "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
      allow, nullptr);
  WebKitUserScript* page = webkit_user_script_new(kPageBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, relay);
  webkit_user_content_manager_add_script(manager, page);
  webkit_user_script_unref(relay);
  webkit_user_script_unref(page);
}

void set_icon(GdkSurface* surface, const Icon& icon) {
  if (icon.rgba.empty()) return;
  GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkTexture* texture = gdk_memory_texture_new(static_cast<int>(icon.width), static_cast<int>(icon.height),
                                               GDK_MEMORY_R8G8B8A8, bytes, icon.width * 4);
  GList* list = g_list_append(nullptr, texture);
  gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), list);
  g_list_free(list);
  g_object_unref(texture);
  g_bytes_unref(bytes);
}

void on_realize(GtkWidget* widget, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  set_icon(surface, state->icon);
  if (state->center) center_on_x11(surface, state->width, state->height);
}

void on_map(GtkWidget* widget, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // GTK rewrites the size hints when it maps; place the window once more.
  if (state->center) center_on_x11(gtk_native_get_surface(GTK_NATIVE(widget)), state->width, state->height);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* state = static_cast<WindowState*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool shell_asked = !state->guard->shell_load.empty() && state->guard->shell_load == normalized(target);
  if (shell_asked) state->guard->shell_load.clear();

  const LocalOrigin& origin = state->options->origin;
  if (!is_local(origin, target)) return FALSE;  // the engine's default
  const bool allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                       (shell_asked || is_local(origin, webkit_web_view_get_uri(view)));
  if (allowed) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The colour behind the page until it paints, in the web view and in the
// window around it.
void set_background(GtkWidget* window, WebKitWebView* view, const std::string& color) {
  GdkRGBA rgba;
  if (color.empty() || !gdk_rgba_parse(&rgba, color.c_str())) return;
  webkit_web_view_set_background_color(view, &rgba);
  GtkCssProvider* provider = gtk_css_provider_new();
  const std::string css = "window { background-color: " + color + "; }";
  gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()));
  // Deprecated in later GTK versions, but the only per-widget way in 4.8.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(provider);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  state->hooks.on_destroyed();
}

void free_window_state(gpointer data, GClosure*) { delete static_cast<WindowState*>(data); }

// ---- the platform -------------------------------------------------------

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

    // The web view keeps the site's cookies and storage between runs in the
    // user's data and cache folders, named after the identifier.
    const std::string folder = options.package->identifier;
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), folder.c_str(), nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), folder.c_str(), nullptr);
    session_ = webkit_network_session_new(data_dir, cache_dir);
    // Without this WebKit keeps cookies in memory only.
    gchar* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session_), cookies,
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookies);
    g_free(cache_dir);
    g_free(data_dir);

    settings_ = webkit_settings_new();
    // Without a GPU, WebKit's compositing runs on a GL emulated in software:
    // every frame of the page goes through it on the CPU, which costs about
    // a third more CPU and tens of MiB more than painting the page directly.
    if (!has_gpu_render_node()) {
      webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }

    scheme_context_ = new SchemeContext{options.serve};  // lives as long as the web context
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), options.origin.scheme.c_str(),
                                           serve_local_request, scheme_context_, nullptr);
    return ok_status();
  }

  Result<std::unique_ptr<NativeWindow>> create_window(const WindowConfig& config, const Icon& icon,
                                                      const std::string& start_uri, WindowHooks hooks) override {
    auto guard = std::make_shared<NavigationGuard>();
    auto* state = new WindowState{std::move(hooks), guard, nullptr, &options_, icon, config.center,
                                  static_cast<int>(config.width), static_cast<int>(config.height)};
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    if (options_.global_bridge) install_bridge(manager, options_.origin, state);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                              "network-session", session_for(config), "user-content-manager",
                                              manager, "settings", settings_, nullptr));
    g_object_unref(manager);
    state->view = view;
    observe_first_paint(view);  // a no-op unless built for bench/
    release_free_memory_after_navigations(view);

    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(config.width), static_cast<int>(config.height));
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
    // A minimum on the window's child holds on every toolkit version.
    gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(config.min_width.value_or(-1)),
                                static_cast<int>(config.min_height.value_or(-1)));
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    set_background(window, view, config.background_color);
    if (config.maximized) gtk_window_maximize(GTK_WINDOW(window));
    if (config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));

    g_signal_connect(window, "realize", G_CALLBACK(on_realize), state);
    g_signal_connect(window, "map", G_CALLBACK(on_map), state);
    g_signal_connect_data(window, "destroy", G_CALLBACK(on_destroy), state, free_window_state, GConnectFlags(0));

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);

    auto native = std::make_unique<GtkNativeWindow>(view, std::move(guard));
    native->load_uri(start_uri);
    if (config.visible) gtk_window_present(GTK_WINDOW(window));
    return std::unique_ptr<NativeWindow>(std::move(native));
  }

  void post(std::function<void()> task) override {
    // g_idle_add, not g_main_context_invoke: the latter runs the task on the
    // caller's stack when the loop is not running.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)), delete_posted);
  }

  WebKitNetworkSession* session_for(const WindowConfig& config) {
    if (!config.private_browsing) return session_;
    if (!ephemeral_session_) ephemeral_session_ = webkit_network_session_new_ephemeral();
    return ephemeral_session_;
  }

  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }

  int run_loop(std::function<void()> first) override {
    loop_ = g_main_loop_new(nullptr, FALSE);
    post(std::move(first));
    g_main_loop_run(loop_);
    return exit_status_;
  }

  void quit(int status) override {
    exit_status_ = status;
    if (loop_) g_main_loop_quit(loop_);
  }

 private:
  PlatformOptions options_;
  std::thread::id ui_thread_;
  WebKitNetworkSession* session_ = nullptr;            // keeps data between runs
  WebKitNetworkSession* ephemeral_session_ = nullptr;  // for private windows
  WebKitSettings* settings_ = nullptr;                 // shared by every view
  SchemeContext* scheme_context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  int exit_status_ = 0;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Platform> make_platform() { return std::make_unique<gtk::GtkPlatform>(); }

}  // namespace shell::backend
