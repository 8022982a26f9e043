#include "bench/paint_observer.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/road_log.h"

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

// Views by the order they were made in, for the road's record: in the
// product the main view is 1 and the start view 2.
std::string view_name(gpointer view) { return "view" + std::to_string(GPOINTER_TO_INT(view)); }

void on_report(WebKitUserContentManager*, JSCValue* address, gpointer view) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char* text = jsc_value_to_string(address);
  log_road_event("paint", view_name(view) + " " + text);
  if (const char* path = std::getenv("SHELL_FIRST_PAINT_FILE")) {
    if (FILE* out = std::fopen(path, "a")) {
      std::fprintf(out, "%lld %s\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec, text);
      std::fclose(out);
    }
  }
  g_free(text);
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer view) {
  static constexpr const char* kNames[] = {"load-started", "load-redirected", "load-committed", "load-finished"};
  const char* uri = webkit_web_view_get_uri(web_view);
  log_road_event(kNames[event], view_name(view) + " " + (uri ? uri : ""));
}

// Connected before the shell's own handlers: when each decision reaches the
// program.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer view) {
  static constexpr const char* kNames[] = {"decide-navigation", "decide-new-window", "decide-response"};
  const char* uri = "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    uri = webkit_uri_request_get_uri(
        webkit_response_policy_decision_get_request(WEBKIT_RESPONSE_POLICY_DECISION(decision)));
  } else {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  }
  log_road_event(kNames[type], view_name(view) + " " + (uri ? uri : ""));
  return FALSE;
}

}  // namespace

void observe_first_paint(WebKitWebView* view) {
  if (std::getenv("SHELL_FIRST_PAINT_FILE") == nullptr && std::getenv("SHELL_ROAD_FILE") == nullptr) return;
  static int views = 0;
  gpointer name = GINT_TO_POINTER(++views);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(manager, kHandler, kWorld);
  g_signal_connect(manager, "script-message-received::shellFirstPaint", G_CALLBACK(on_report), name);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), name);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), name);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace shell::backend::gtk
