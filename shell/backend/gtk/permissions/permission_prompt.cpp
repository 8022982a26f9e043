/*
 * Keeps the questions in a queue whose front is shown in the bar, and pops the front on a Block or
 * Allow click before calling its reply. show_next matches the bar to the queue's front after every
 * change, and the destructor and withdraw_all reply Withdrawn to everything still waiting.
 */
#include "permissions/permission_prompt.h"

#include "common/shell_text.h"
#include "window/bar_style.h"

namespace shell::backend::gtk {

PermissionPrompt::PermissionPrompt() {
  const BarWidgets widgets = make_bar(BarEdge::AbovePage, "permission-prompt", 12);
  revealer_ = widgets.revealer;
  GtkWidget* bar = widgets.row;
  label_ = gtk_label_new("");
  gtk_label_set_wrap(GTK_LABEL(label_), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label_), 0);
  gtk_widget_set_hexpand(label_, TRUE);
  // Translators: the permission bar's answer that refuses a site what it asked for.
  GtkWidget* block = gtk_button_new_with_label(shell_text("Block"));
  GtkWidget* allow = gtk_button_new_with_label(shell_text("Allow"));
  gtk_widget_add_css_class(allow, "suggested-action");
  // The leading + turns each captureless lambda into a plain function pointer for G_CALLBACK.
  g_signal_connect(block, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<PermissionPrompt*>(self)->answer(Reply::Block);
                   }), this);
  g_signal_connect(allow, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<PermissionPrompt*>(self)->answer(Reply::Allow);
                   }), this);
  for (GtkWidget* child : {label_, block, allow}) gtk_box_append(GTK_BOX(bar), child);
}

PermissionPrompt::~PermissionPrompt() {
  // The widgets may be gone already: only the replies are due.
  std::deque<Question> left;
  // Swapping the queue out first means the replies run from a local copy while questions_ is
  // empty.
  left.swap(questions_);
  for (auto& question : left) question.reply(Reply::Withdrawn);
}

void PermissionPrompt::ask(std::string question, std::function<void(Reply)> reply) {
  questions_.push_back(Question{std::move(question), std::move(reply)});
  // A later question waits behind the shown one; only the first shows itself.
  if (questions_.size() == 1) show_next();
}

void PermissionPrompt::withdraw_all() {
  std::deque<Question> left;
  left.swap(questions_);
  show_next();
  for (auto& question : left) question.reply(Reply::Withdrawn);
}

void PermissionPrompt::show_next() {
  const bool asking = !questions_.empty();
  if (asking) gtk_label_set_text(GTK_LABEL(label_), questions_.front().text.c_str());
  gtk_widget_set_visible(revealer_, asking);
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), asking);
}

void PermissionPrompt::answer(Reply reply) {
  if (questions_.empty()) return;
  Question question = std::move(questions_.front());
  questions_.pop_front();
  // The queue and bar are updated before the reply runs, so a reply that asks again queues behind
  // the rest.
  show_next();
  question.reply(reply);
}

}  // namespace shell::backend::gtk
