/*
 * Shows a bar below the page with one row per download, newest first. Each row is an Entry that
 * add returns to the caller, who reports progress, finished or failed to it; the first end report
 * fixes the row's final state and slides the bar back in. Closing the bar drops the ended rows and
 * hides it, keeping running ones. An Entry holds a reference to its bar, so the bar must outlive
 * every Entry still held.
 */
#include "downloads/download_bar.h"

#include <algorithm>
#include <cmath>

#include "common/shell_text.h"
#include "downloads/saved_files.h"
#include "window/bar_style.h"

namespace shell::backend::gtk {
namespace {

// Older entries that have ended make way for new ones.
constexpr std::size_t kMaxEntries = 4;
constexpr guint kRevealMs = 150;

GtkWidget* button(const char* label, GCallback clicked, gpointer data) {
  GtkWidget* widget = gtk_button_new_with_label(label);
  g_signal_connect(widget, "clicked", clicked, data);
  return widget;
}

// g_format_size gives decimal units, e.g. 9200000 bytes as "9.2 MB"; its GLib string is copied and
// then freed.
std::string size_text(guint64 bytes) {
  gchar* text = g_format_size(bytes);
  std::string result(text);
  g_free(text);
  return result;
}

}  // namespace

// The row reads name, progress bar, status, Cancel, Open, Show in folder; Open and Show in folder
// stay hidden until finished().
DownloadBar::Entry::Entry(DownloadBar& bar, const std::string& name, std::function<void()> cancel)
    : bar_(bar), cancel_download_(std::move(cancel)) {
  row_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_add_css_class(row_, "download");
  name_ = gtk_label_new(name.c_str());
  // Middle ellipsis keeps both the start and the extension of a long name visible; the label is 12
  // to 32 characters wide.
  gtk_label_set_ellipsize(GTK_LABEL(name_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_width_chars(GTK_LABEL(name_), 12);
  gtk_label_set_max_width_chars(GTK_LABEL(name_), 32);
  gtk_widget_add_css_class(name_, "heading");
  status_ = gtk_label_new(shell_text("Starting…"));
  gtk_widget_add_css_class(status_, "dim-label");
  progress_ = gtk_progress_bar_new();
  gtk_widget_set_valign(progress_, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(progress_, 120, -1);
  // The + turns each captureless lambda into a plain function pointer that G_CALLBACK accepts;
  // each finds its Entry in the user data.
  auto on_cancel = +[](GtkButton*, gpointer self) {
    auto* entry = static_cast<Entry*>(self);
    // Null once the entry has ended, so a late click does nothing.
    if (entry->cancel_download_) entry->cancel_download_();
  };
  auto on_open = +[](GtkButton* widget, gpointer self) {
    // path_ is filled by finished(), the only step that shows this button and Show in folder.
    open_saved_file(static_cast<Entry*>(self)->path_, GTK_WIDGET(widget));
  };
  auto on_show = +[](GtkButton* widget, gpointer self) {
    show_saved_file(static_cast<Entry*>(self)->path_, GTK_WIDGET(widget));
  };
  cancel_ = button(shell_text("Cancel"), G_CALLBACK(on_cancel), this);
  open_ = button(shell_text("Open"), G_CALLBACK(on_open), this);
  show_ = button(shell_text("Show in folder"), G_CALLBACK(on_show), this);
  gtk_widget_add_css_class(open_, "suggested-action");
  gtk_widget_set_visible(open_, FALSE);
  gtk_widget_set_visible(show_, FALSE);
  for (GtkWidget* child : {name_, progress_, status_, cancel_, open_, show_}) gtk_box_append(GTK_BOX(row_), child);
}

void DownloadBar::Entry::progress(double fraction, guint64 received) {
  if (ended_) return;
  // Clamped, then floored: 0.229 gives 22, 1.3 gives 100, -0.1 gives 0.
  const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100));
  if (percent == shown_percent_) return;  // the engine reports every few kilobytes
  shown_percent_ = percent;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), percent / 100.0);
  // In English, 22 and 9200000 bytes read "22 % · 9.2 MB".
  const std::string text = fill_in(
      // Translators: a download's progress, as "22 % · 9.2 MB": %1$s is the percentage's number, %2$s the
      // size received so far; write the percent sign as %% and space it as your language does.
      shell_text("%1$s %% · %2$s"), {number_text(static_cast<unsigned long>(percent)), size_text(received)});
  gtk_label_set_text(GTK_LABEL(status_), text.c_str());
}

// Whichever of finished and failed comes first wins; ended_ turns every later report into a no-op.
void DownloadBar::Entry::finished(const std::string& path) {
  if (ended_) return;
  ended_ = true;
  cancel_download_ = nullptr;
  path_ = path;
  // The row now names the saved file itself, e.g. /tmp/report(1).pdf shows as report(1).pdf.
  gchar* name = g_path_get_basename(path.c_str());
  gtk_label_set_text(GTK_LABEL(name_), name);
  g_free(name);
  // Translators: a download's state once its file is saved.
  gtk_label_set_text(GTK_LABEL(status_), shell_text("Done"));
  gtk_widget_set_visible(progress_, FALSE);
  gtk_widget_set_visible(cancel_, FALSE);
  gtk_widget_set_visible(open_, TRUE);
  gtk_widget_set_visible(show_, TRUE);
  bar_.entry_ended();
}

void DownloadBar::Entry::failed(const std::string& reason) {
  if (ended_) return;
  ended_ = true;
  cancel_download_ = nullptr;
  // Translators: a download's state when it failed; %1$s says why, in a few words, as "the connection
  // ended before the whole file came".
  const std::string text = fill_in(shell_text("Failed: %1$s"), {reason});
  gtk_label_set_text(GTK_LABEL(status_), text.c_str());
  gtk_widget_remove_css_class(status_, "dim-label");
  gtk_widget_add_css_class(status_, "error");
  gtk_widget_set_visible(progress_, FALSE);
  gtk_widget_set_visible(cancel_, FALSE);
  bar_.entry_ended();
}

DownloadBar::DownloadBar() {
  const BarWidgets widgets = make_bar(BarEdge::BelowPage, "download-bar", 18);
  revealer_ = widgets.revealer;
  gtk_revealer_set_transition_type(GTK_REVEALER(revealer_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
  gtk_revealer_set_transition_duration(GTK_REVEALER(revealer_), kRevealMs);
  GtkWidget* bar = widgets.row;
  entries_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
  // Many downloads scroll sideways rather than widen the window.
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
  // Propagating the natural height makes the scroller as tall as the rows it holds rather than its
  // own minimum.
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), entries_);
  gtk_widget_set_hexpand(scroller, TRUE);
  gtk_box_append(GTK_BOX(bar), scroller);
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic");
  gtk_widget_set_tooltip_text(close, shell_text("Close"));
  gtk_accessible_update_property(GTK_ACCESSIBLE(close), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 shell_text("Close the downloads bar"), -1);
  gtk_button_set_has_frame(GTK_BUTTON(close), FALSE);
  gtk_widget_set_valign(close, GTK_ALIGN_CENTER);
  g_signal_connect(close, "clicked", G_CALLBACK(on_close), this);
  gtk_box_append(GTK_BOX(bar), close);
}

std::shared_ptr<DownloadBar::Entry> DownloadBar::add(const std::string& name, std::function<void()> cancel) {
  // With four rows, two of them ended, the oldest ended row goes and three remain; with all four
  // running, the loop breaks and a fifth is added.
  while (list_.size() >= kMaxEntries) {
    // list_ is in creation order, so the first ended entry found is the oldest ended one.
    auto oldest_ended = std::find_if(list_.begin(), list_.end(), [](const auto& entry) { return entry->ended(); });
    if (oldest_ended == list_.end()) break;
    gtk_box_remove(GTK_BOX(entries_), (*oldest_ended)->row());
    list_.erase(oldest_ended);
  }
  auto entry = std::make_shared<Entry>(*this, name, std::move(cancel));
  gtk_box_prepend(GTK_BOX(entries_), entry->row());  // the newest first
  // list_ shares ownership, so the Entry whose `this` the row's buttons were given lives as long
  // as its row is in the box.
  list_.push_back(entry);
  show(true);
  return entry;
}

// Any end reveals the bar again, even after it was dismissed, so no outcome goes unseen.
void DownloadBar::entry_ended() { show(true); }

void DownloadBar::dismiss() {
  // What has ended goes; what still runs comes back when it ends.
  std::erase_if(list_, [this](const auto& entry) {
    if (!entry->ended()) return false;
    gtk_box_remove(GTK_BOX(entries_), entry->row());
    return true;
  });
  show(false);
}

void DownloadBar::show(bool shown) {
  // Made visible before revealing, since a hidden revealer has nothing to slide in.
  if (shown) gtk_widget_set_visible(revealer_, TRUE);
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), shown);
  // Hidden, the bar takes no room at all once its slide is over.
  if (!shown) gtk_widget_set_visible(revealer_, FALSE);
}

void DownloadBar::on_close(GtkButton*, gpointer self) { static_cast<DownloadBar*>(self)->dismiss(); }

}  // namespace shell::backend::gtk
