#include "recovery/web_process.h"

#include <gtk/gtk.h>

#include "shell/fatal.h"

namespace shell::backend::gtk {
namespace {

struct Restart {
  NavigationGuard& guard;
  std::string start_uri;
  RestartBudget& budget;
};

const char* describe(WebKitWebProcessTerminationReason reason) {
  return reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "crashed";
}

void on_main_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // asked for: not a failure
  auto* restart = static_cast<Restart*>(data);
  if (!restart->budget.take(RestartBudget::Clock::now())) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(restart->budget.span()).count();
    fatal(std::string("the web page's process ") + describe(reason) + " after " +
          std::to_string(restart->budget.most()) + " restarts within " + std::to_string(seconds) +
          " s: giving up rather than restarting it again");
  }
  restart->guard.expect_shell_load(restart->start_uri);
  webkit_web_view_load_uri(view, restart->start_uri.c_str());
}

void free_restart(gpointer data, GClosure*) { delete static_cast<Restart*>(data); }

void on_popup_terminated(WebKitWebView* popup, WebKitWebProcessTerminationReason, gpointer) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(popup));
  if (GTK_IS_WINDOW(root)) gtk_window_destroy(GTK_WINDOW(root));
}

}  // namespace

void restart_when_web_process_ends(WebKitWebView* view, NavigationGuard& guard, std::string start_uri,
                                   RestartBudget& budget) {
  g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_main_terminated),
                        new Restart{guard, std::move(start_uri), budget}, free_restart, GConnectFlags(0));
}

void close_when_web_process_ends(WebKitWebView* popup) {
  g_signal_connect(popup, "web-process-terminated", G_CALLBACK(on_popup_terminated), nullptr);
}

}  // namespace shell::backend::gtk
