// The bar over a window's page that asks the user one question at a time
// for the page ("127.0.0.1:8080 wants to use your microphone", Block /
// Allow). It takes room of its own above the page and is hidden while it
// has nothing to ask. Questions wait in turn; each gets exactly one reply.
//
// UI thread only. Lives as long as the window's state; questions still
// waiting when it goes are replied to as withdrawn.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <string>

namespace shell::backend::gtk {

class PermissionPrompt {
 public:
  enum class Reply { Allow, Block, Withdrawn };

  PermissionPrompt();
  ~PermissionPrompt();
  PermissionPrompt(const PermissionPrompt&) = delete;
  PermissionPrompt& operator=(const PermissionPrompt&) = delete;

  // The widget to place above the page; owned by whatever it is put in.
  GtkWidget* widget() const { return revealer_; }

  // Asks `question`; `reply` is called once, with the user's click or with
  // Withdrawn.
  void ask(std::string question, std::function<void(Reply)> reply);

  // Replies Withdrawn to every question (the page they were for is gone).
  void withdraw_all();

 private:
  struct Question {
    std::string text;
    std::function<void(Reply)> reply;
  };
  void show_next();
  void answer(Reply reply);

  GtkWidget* revealer_;
  GtkWidget* label_;
  std::deque<Question> questions_;  // the front one is shown
};

}  // namespace shell::backend::gtk
