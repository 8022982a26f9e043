// The bar over a window's page that finds text in it: a search entry, the
// number of matches ("12 matches", "No matches"), previous and next. The
// engine (WebKitFindController) highlights every match and selects the
// current one; matching ignores case and wraps at the end of the page.
//
// The engine reports how many matches there are, never which one is the
// current: the user's clicks and the page's own changes move the selection
// behind the shell's back, so the bar shows the count alone rather than a
// "3 of 12" that could be wrong.
//
// In the bar, Enter, F3 and Ctrl+G go to the next match, Shift+Enter,
// Shift+F3 and Ctrl+Shift+G to the previous one, and Escape closes it: the
// highlights go and the page has the focus again. Typing searches at once.
// It takes room of its own above the page, so it never covers the page nor
// the bars beside it. It never opens over a local page, and closes when the
// view goes to one.
//
// UI thread only. Lives as long as the window's state or the popup's view
// state; its widgets live as long as it does, and it lets go of the view
// when the view goes first.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <array>

#include "platform.h"

namespace shell::backend::gtk {

class FindBar {
 public:
  // Makes the bar (hidden) for `view`; `origin` must outlive it.
  FindBar(WebKitWebView* view, const LocalOrigin& origin);
  ~FindBar();

  // Closes the bar when the view leaves the page or the page goes full
  // screen, and counts a new page again (page_tools.h calls it once).
  void follow_page();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // The widget to place above the page.
  GtkWidget* widget() const { return revealer_; }

  // Shows the bar with the focus in its entry, the last search selected
  // and found again. Does nothing while the view shows no remote page.
  void open();
  // Hides the bar, clears the highlights and gives the page the focus.
  void close();
  // The next or previous match of what the entry holds; opens the bar
  // first when it is closed.
  void next();
  void previous();

  bool is_open() const;

 private:
  void search();
  void step(bool forward);
  void show_count(guint matches);
  void show_no_match();

  static void on_changed(GtkEditable*, gpointer self);
  static gboolean on_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer self);
  static void on_counted(WebKitFindController*, guint matches, gpointer self);
  static void on_failed(WebKitFindController*, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_page_full_screen(WebKitWebView*, gpointer self);

  WebKitWebView* view_;
  const LocalOrigin& origin_;
  WebKitFindController* finder_;  // the view's
  GtkWidget* revealer_;  // a reference of the bar's own
  GtkWidget* entry_;
  GtkWidget* count_;
  std::array<GObject*, 5> senders_{};  // the bar's own widgets that call it
  bool searched_ = false;  // the engine holds the entry's text as its search
};

}  // namespace shell::backend::gtk
