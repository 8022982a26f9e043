#include "bench/paint_observer.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace shell::backend::gtk {
namespace {

// A world of its own, so that the page's scripts can neither see the
// handler nor disturb the report.
constexpr char kWorld[] = "shell-paint-observer";
constexpr char kHandler[] = "shellFirstPaint";

// A callback of the second frame runs once the first has been drawn.
constexpr char kScript[] =
    "requestAnimationFrame(() => requestAnimationFrame(() =>"
    " window.webkit.messageHandlers.shellFirstPaint.postMessage(location.href)));";

void on_report(WebKitUserContentManager*, JSCValue* address, gpointer) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* path = std::getenv("SHELL_FIRST_PAINT_FILE");
  if (path == nullptr) return;
  char* text = jsc_value_to_string(address);
  if (FILE* out = std::fopen(path, "a")) {
    std::fprintf(out, "%lld %s\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec, text);
    std::fclose(out);
  }
  g_free(text);
}

}  // namespace

void observe_first_paint(WebKitWebView* view) {
  if (std::getenv("SHELL_FIRST_PAINT_FILE") == nullptr) return;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(manager, kHandler, kWorld);
  g_signal_connect(manager, "script-message-received::shellFirstPaint", G_CALLBACK(on_report), nullptr);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace shell::backend::gtk
