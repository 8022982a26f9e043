// One running instance of an application per user session. The first start
// owns the application's identifier on the session bus (as a GtkApplication);
// a later start finds it taken, asks the first one to show its window, and
// should then end without showing anything or touching the user's data (two
// engines writing one cookie database would spoil it).
//
// Without a session bus (or with an identifier the bus cannot take) every
// start runs on its own, as if it were the first.
//
// UI thread only, once GTK is initialized.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace shell::backend::gtk {

class SingleInstance {
 public:
  // Registers the application `identifier` (reverse-domain) for this
  // process. When another process holds it, that one is asked to present
  // its windows, and another_took_over() is true.
  static std::unique_ptr<SingleInstance> claim(const std::string& identifier);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when another instance runs and was asked to show itself: this
  // process has nothing more to do.
  bool another_took_over() const { return another_took_over_; }

  // Makes `window` one that a later start brings to the front (the most
  // recently focused of them). Call it on every toplevel window.
  void adopt(GtkWindow* window);

  // The registered application, for what else needs one (desktop
  // notifications, for instance), or nullptr when this start runs on its own
  // without a session bus. Valid for the life of the process.
  GApplication* application() const;

 private:
  SingleInstance() = default;
  static void on_activate(GApplication* application, gpointer self);

  GtkApplication* application_ = nullptr;  // registered, when not null
  bool another_took_over_ = false;
};

}  // namespace shell::backend::gtk
