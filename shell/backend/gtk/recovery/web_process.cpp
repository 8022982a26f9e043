/*
 * Hooks a view's web-process-terminated signal. For a main view, an end that was not asked for
 * takes one restart from the budget its services share and reloads the local page, and a spent
 * budget is passed to fatal with the reason. A popup's window is closed whatever the reason.
 */
#include "recovery/web_process.h"

#include <gtk/gtk.h>

#include "recovery/restart_budget.h"
#include "shell/fatal.h"

namespace shell::backend::gtk {
namespace {

const char* describe(WebKitWebProcessTerminationReason reason) {
  return reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "crashed";
}

void on_main_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // asked for: not a failure
  auto& state = *static_cast<ViewState*>(data);
  RestartBudget& budget = state.services.web_process_restarts;
  // The restart is counted only when take returns true; a refusal adds nothing to the budget's
  // record.
  if (!budget.take(RestartBudget::Clock::now())) {
    // duration_cast truncates, so a span of 2500 ms is reported as 2 s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(budget.span()).count();
    fatal(std::string("the web page's process ") + describe(reason) + " after " + std::to_string(budget.most()) +
          " restarts within " + std::to_string(seconds) + " s: giving up rather than restarting it again");
  }
  state.guard.load_shell_page(state.local_page);
}

void on_popup_terminated(WebKitWebView* popup, WebKitWebProcessTerminationReason, gpointer) {
  // A popup that is not in a window has no root, and GTK_IS_WINDOW is false for that null as for
  // any root that is not a window.
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(popup));
  if (GTK_IS_WINDOW(root)) gtk_window_destroy(GTK_WINDOW(root));
}

}  // namespace

void restart_when_web_process_ends(ViewState& state) {
  // The ViewState's address is the callback's data with no disconnect, so the state must outlive
  // the view's signal.
  g_signal_connect(state.view, "web-process-terminated", G_CALLBACK(on_main_terminated), &state);
}

void close_when_web_process_ends(ViewState& opened) {
  g_signal_connect(opened.view, "web-process-terminated", G_CALLBACK(on_popup_terminated), nullptr);
}

}  // namespace shell::backend::gtk
