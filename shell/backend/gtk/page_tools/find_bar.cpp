#include "page_tools/find_bar.h"

#include <string>

#include "window/bar_style.h"
#include "common/shell_text.h"
#include "common/shown_page.h"

namespace shell::backend::gtk {
namespace {

// Beyond this the bar says "More than 1000 matches": counting every match of
// one letter in a long page costs the web process more than it tells.
constexpr guint kMaxMatches = 1000;
constexpr guint32 kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* icon_button(const char* icon, const char* tooltip, GCallback clicked, gpointer data) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon);
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, tooltip, -1);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  g_signal_connect(button, "clicked", clicked, data);
  return button;
}

std::string count_text(guint matches) {
  if (matches == G_MAXUINT || matches > kMaxMatches) {
    // Translators: the find bar's count when it stopped counting; %1$s is the number it counted to.
    return fill_in(shell_plural("More than %1$s match", "More than %1$s matches", kMaxMatches),
                   {number_text(kMaxMatches)});
  }
  // Translators: the find bar's count of the matches in the page; %1$s is their number.
  return fill_in(shell_plural("%1$s match", "%1$s matches", matches), {number_text(matches)});
}

}  // namespace

FindBar::FindBar(WebKitWebView* view, const LocalOrigin& origin)
    : view_(view), origin_(origin), finder_(webkit_web_view_get_find_controller(view)) {
  const BarWidgets widgets = make_bar(BarEdge::AbovePage, "find-bar", 6);
  revealer_ = widgets.revealer;
  GtkWidget* bar = widgets.row;

  entry_ = gtk_search_entry_new();
  g_object_set(entry_, "placeholder-text", shell_text("Find in page"), nullptr);
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry_), GTK_ACCESSIBLE_PROPERTY_LABEL, shell_text("Find in page"),
                                 -1);
  gtk_editable_set_width_chars(GTK_EDITABLE(entry_), 28);
  // "changed" rather than the entry's delayed "search-changed": the matches
  // follow each keystroke.
  g_signal_connect(entry_, "changed", G_CALLBACK(on_changed), this);
  auto on_previous = +[](GtkButton*, gpointer self) { static_cast<FindBar*>(self)->previous(); };
  auto on_next = +[](GtkButton*, gpointer self) { static_cast<FindBar*>(self)->next(); };
  auto on_close = +[](GtkButton*, gpointer self) { static_cast<FindBar*>(self)->close(); };
  GtkWidget* previous = icon_button("go-up-symbolic", shell_text("Previous match"), G_CALLBACK(on_previous), this);
  GtkWidget* next = icon_button("go-down-symbolic", shell_text("Next match"), G_CALLBACK(on_next), this);
  count_ = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(count_), 0);
  gtk_widget_set_hexpand(count_, TRUE);
  gtk_widget_set_margin_start(count_, 6);
  GtkWidget* close =
      icon_button("window-close-symbolic", shell_text("Close the find bar"), G_CALLBACK(on_close), this);
  gtk_button_set_has_frame(GTK_BUTTON(close), FALSE);
  for (GtkWidget* child : {entry_, previous, next, count_, close}) gtk_box_append(GTK_BOX(bar), child);
  // The widgets live as long as the bar, whichever of the window and the
  // view goes first.
  g_object_ref_sink(revealer_);

  // Before the entry and its buttons: Enter and Escape are the bar's.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), this);
  gtk_widget_add_controller(bar, keys);
  senders_ = {G_OBJECT(entry_), G_OBJECT(previous), G_OBJECT(next), G_OBJECT(close), G_OBJECT(keys)};

  g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(on_failed), this);
  g_signal_connect(finder_, "counted-matches", G_CALLBACK(on_counted), this);
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

void FindBar::follow_page() {
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(on_page_full_screen), this);
}

FindBar::~FindBar() {
  for (GObject* sender : senders_) g_signal_handlers_disconnect_by_data(sender, this);
  g_object_unref(revealer_);
  if (!view_) return;  // the view, and its find controller, went first
  g_signal_handlers_disconnect_by_data(finder_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

bool FindBar::is_open() const { return gtk_revealer_get_reveal_child(GTK_REVEALER(revealer_)); }

void FindBar::open() {
  if (!shows_remote_page(view_, origin_)) return;
  gtk_widget_set_visible(revealer_, TRUE);
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), TRUE);
  gtk_widget_grab_focus(entry_);
  gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
  if (!searched_) search();
}

void FindBar::close() {
  if (!is_open()) return;
  webkit_find_controller_search_finish(finder_);
  searched_ = false;
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), FALSE);
  gtk_widget_set_visible(revealer_, FALSE);
  if (view_) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::next() { step(true); }
void FindBar::previous() { step(false); }

void FindBar::step(bool forward) {
  if (!is_open()) open();
  if (!is_open()) return;
  if (!searched_) return search();  // finds the first match: the step itself
  if (forward) {
    webkit_find_controller_search_next(finder_);
  } else {
    webkit_find_controller_search_previous(finder_);
  }
}

void FindBar::search() {
  const char* text = gtk_editable_get_text(GTK_EDITABLE(entry_));
  gtk_widget_remove_css_class(entry_, "error");
  if (!text || !*text) {
    webkit_find_controller_search_finish(finder_);
    searched_ = false;
    gtk_label_set_text(GTK_LABEL(count_), "");
    return;
  }
  searched_ = true;
  webkit_find_controller_search(finder_, text, kOptions, kMaxMatches);
  // The count comes from a count of its own: the engine answers each step
  // to the next or previous match with "1 match", whatever the page holds.
  webkit_find_controller_count_matches(finder_, text, kOptions, kMaxMatches);
}

void FindBar::show_count(guint matches) {
  if (!searched_) return;  // an answer to a search since cleared
  if (matches == 0) return show_no_match();  // a count of a new page
  gtk_widget_remove_css_class(entry_, "error");
  gtk_label_set_text(GTK_LABEL(count_), count_text(matches).c_str());
}

void FindBar::show_no_match() {
  if (!searched_) return;
  gtk_widget_add_css_class(entry_, "error");
  // Translators: the find bar's count when the page holds no match.
  gtk_label_set_text(GTK_LABEL(count_), shell_text("No matches"));
}

void FindBar::on_changed(GtkEditable*, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  if (bar->is_open()) bar->search();
}

gboolean FindBar::on_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  const auto mods = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK);
  const bool shift = mods == GDK_SHIFT_MASK;
  switch (keyval) {
    case GDK_KEY_Escape:
      if (mods != 0) return FALSE;
      bar->close();
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_F3:
      if (mods != 0 && !shift) return FALSE;
      bar->step(!shift);
      return TRUE;
    case GDK_KEY_g:
    case GDK_KEY_G:
      if (mods != GDK_CONTROL_MASK && mods != (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) return FALSE;
      bar->step(mods == GDK_CONTROL_MASK);
      return TRUE;
    default:
      return FALSE;
  }
}

void FindBar::on_counted(WebKitFindController*, guint matches, gpointer self) {
  static_cast<FindBar*>(self)->show_count(matches);
}

void FindBar::on_failed(WebKitFindController*, gpointer self) { static_cast<FindBar*>(self)->show_no_match(); }

void FindBar::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  if (!bar->is_open()) return;
  if (event == WEBKIT_LOAD_COMMITTED && !shows_remote_page(bar->view_, bar->origin_)) return bar->close();
  // A new page: count its matches, without moving to the first of them.
  const char* text = gtk_editable_get_text(GTK_EDITABLE(bar->entry_));
  if (event == WEBKIT_LOAD_FINISHED && bar->searched_ && text && *text) {
    webkit_find_controller_count_matches(webkit_web_view_get_find_controller(view), text, kOptions, kMaxMatches);
  }
}

gboolean FindBar::on_page_full_screen(WebKitWebView*, gpointer self) {
  static_cast<FindBar*>(self)->close();  // the page's full screen is all the page's
  return FALSE;
}

}  // namespace shell::backend::gtk
