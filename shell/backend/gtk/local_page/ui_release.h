// Ownership of GLib objects that may only be released on the UI thread.
//
// The engine's objects (a script message's reply, its JavaScript context)
// are not thread-safe, yet a command's answer is often given, and its last
// copy dropped, on a worker thread of the runtime.
#pragma once

#include <glib.h>

#include <memory>

namespace shell::backend::gtk {

// Runs `release(object)` right away when called on the thread that owns the
// default main context (the UI thread), and otherwise posts it there.
void release_on_ui_thread(gpointer object, void (*release)(gpointer));

// A shared owner of `object` whose last release, wherever it happens, calls
// `release` on the UI thread. Takes over one reference that the caller holds.
template <class T>
std::shared_ptr<T> ui_owned(T* object, void (*release)(gpointer)) {
  return std::shared_ptr<T>(object, [release](T* held) { release_on_ui_thread(held, release); });
}

}  // namespace shell::backend::gtk
