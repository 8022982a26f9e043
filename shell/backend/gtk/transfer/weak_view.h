// A web view that may go while a read for it is under way: get() is null
// once it is gone.
#pragma once

#include <webkit/webkit.h>

namespace shell::backend::gtk {

class WeakView {
 public:
  explicit WeakView(WebKitWebView* view) : view_(view) {
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
  ~WeakView() {
    if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
  WeakView(const WeakView&) = delete;
  WeakView& operator=(const WeakView&) = delete;

  WebKitWebView* get() const { return view_; }

 private:
  WebKitWebView* view_;
};

}  // namespace shell::backend::gtk
