// The bare reference: the least a GTK 4 program needs to show the page in a
// WebKitGTK 6.0 view, the floor against which the product is measured. It
// serves the product's page from memory through a custom scheme with the
// same headers, in a window of the same size; no bridge, no probe, nothing
// else.
//
//   bench_reference               shows the page
//   (options combine)
//   bench_reference --then URL    shows the page, then, once it has loaded,
//                                 goes to URL: the product's road to the
//                                 live site, without the product.
//   bench_reference --load URL    shows URL instead of the page: the least a
//                                 window needs to show the live site.
//   bench_reference --background COLOUR
//                                 paints the view and the window in COLOUR
//                                 before the page draws, as the product's
//                                 shell does with its configured colour (a
//                                 diagnostic: what that costs by itself).
//   bench_reference --engine-defaults
//                                 leaves WebKit's compositing on even without
//                                 a GPU, where by default the reference, like
//                                 the product's shell, turns it off (a
//                                 diagnostic: what that choice saves).
//   bench_reference --slow-answer FIRST,LATER
//                                 shows the page with a stand-in for the
//                                 product's bridge that answers "offline",
//                                 the first time after FIRST ms and then
//                                 after LATER ms, so that the page goes
//                                 through the same states on screen as in
//                                 the product: its first frame shows
//                                 "Connecting…", not yet the offline panel.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>

#include "platform/render_node.h"

#include "bench/paint_observer.h"
#include "bench/road_log.h"
#include "reference_assets.h"

namespace {

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path == nullptr || std::strcmp(path, "/") == 0) path = "/index.html";
  shell::backend::gtk::log_road_event("scheme-request", path);  // as the product's bench build records
  const ReferenceAsset* asset = nullptr;
  for (unsigned i = 0; i < kReferenceAssetCount; ++i) {
    if (std::strcmp(kReferenceAssets[i].path, path) == 0) asset = &kReferenceAssets[i];
  }
  if (asset == nullptr) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(asset->body, static_cast<gssize>(asset->size), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->size));
  // As in the product: once headers are set, Content-Type must be among them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type);
  if (asset->csp[0] != '\0') soup_message_headers_append(headers, "Content-Security-Policy", asset->csp);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_content_type(response, asset->content_type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  shell::backend::gtk::log_road_event("scheme-response", path);
  g_object_unref(response);
  g_object_unref(stream);
}

// The address to go to once the page has loaded, if any.
const char* then_address = nullptr;

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || then_address == nullptr) return;
  const char* address = then_address;
  then_address = nullptr;
  shell::backend::gtk::log_road_event("load", address);
  webkit_web_view_load_uri(view, address);
}

void add_slow_answer(WebKitWebView* view, const char* delays) {
  int first = 0, later = 0;
  if (std::sscanf(delays, "%d,%d", &first, &later) != 2) later = first;
  gchar* source = g_strdup_printf(
      "(() => { let calls = 0; window.__SHELL__ = {core: {invoke: () => new Promise((done) =>"
      " setTimeout(() => done(false), calls++ ? %d : %d))}}; })();",
      later, first);
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
  g_free(source);
}

// What the product's shell does with the configured background colour: the
// web view's own background, and the window's through CSS.
void set_background(GtkWidget* window, WebKitWebView* view, const char* color) {
  GdkRGBA rgba;
  if (!gdk_rgba_parse(&rgba, color)) return;
  webkit_web_view_set_background_color(view, &rgba);
  GtkCssProvider* provider = gtk_css_provider_new();
  gchar* css = g_strdup_printf("window { background-color: %s; }", color);
  gtk_css_provider_load_from_data(provider, css, -1);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_free(css);
  g_object_unref(provider);
}

void on_web_process(WebKitWebContext*, gpointer) { shell::backend::gtk::log_road_event("web-process-requested", ""); }

void quit(GtkWidget*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname("lumora-bench-reference");
  gtk_init();
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "lumora", serve, nullptr, nullptr);
  g_signal_connect(webkit_web_context_get_default(), "initialize-web-process-extensions", G_CALLBACK(on_web_process),
                   nullptr);

  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "LUMORA");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  bool engine_defaults = false;
  for (int i = 1; i < argc; ++i) engine_defaults = engine_defaults || std::strcmp(argv[i], "--engine-defaults") == 0;
  // The same configuration as the product's shell: without a GPU, the page
  // is painted directly rather than composited on a software GL, and GTK
  // draws the window with Cairo rather than on that GL.
  WebKitSettings* settings = webkit_settings_new();
  const bool gpu = shell::backend::gtk::has_gpu_render_node();
  if (!gpu) shell::backend::gtk::draw_windows_without_gl(gdk_display_get_default());
  if (!engine_defaults && !gpu) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  g_object_unref(settings);
  shell::backend::gtk::observe_first_paint(WEBKIT_WEB_VIEW(view));  // as the product's bench build does
  gtk_widget_set_size_request(view, 900, 600);
  gtk_window_set_child(GTK_WINDOW(window), view);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(quit), loop);
  const char* first_address = "lumora://app/index.html";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--load") == 0) {
      first_address = argv[++i];
    } else if (std::strcmp(argv[i], "--then") == 0) {
      then_address = argv[++i];
      g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    } else if (std::strcmp(argv[i], "--slow-answer") == 0) {
      add_slow_answer(WEBKIT_WEB_VIEW(view), argv[++i]);
    } else if (std::strcmp(argv[i], "--background") == 0) {
      set_background(window, WEBKIT_WEB_VIEW(view), argv[++i]);
    }
  }
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), first_address);
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  return 0;
}
