// What a page may use beyond itself: notifications, the camera, the
// microphone, the location and reading the clipboard. The user decides, per
// site (scheme, host and port) and kind, in the window's prompt, which
// names the site and what it wants; the answer is kept in the shell's store
// (group "site-permissions", one key per kind, see site_answers.h) and
// given again on later runs without asking.
//
// A request carries no origin of its own, and a view's address moves on as
// soon as a load starts, so every request is judged for the page last
// committed in its view, and a question still open when another page
// commits is withdrawn. Local pages and addresses that are not http or
// https are refused without asking; nothing is granted without the user's
// answer. Requests of other kinds are left to the engine.
//
// UI thread only.
#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "permissions/permission_decision.h"
#include "permissions/site_answers.h"
#include "storage/state_store.h"
#include "view/view_state.h"

namespace shell::backend::gtk {

class Permissions {
 public:
  using Kind = PermissionKind;

  // `store` must outlive this, and this every view it watches.
  explicit Permissions(StateStore& store) : store_(store) {}
  Permissions(const Permissions&) = delete;
  Permissions& operator=(const Permissions&) = delete;

  // Turns on what the engine needs for a granted camera or microphone to
  // capture at all.
  static void enable_capture(WebKitSettings* settings);

  // Gives each new web process of `context` the stored notification
  // answers, so that a site granted before is not asked again.
  void remember_notifications_in(WebKitWebContext* context);

  // Answers the view's permission requests, asking through its window's
  // prompt.
  void watch(ViewState& state);

  // The stored answer of `site` for `kind`, if the user gave one.
  std::optional<SiteAnswer> answer(const std::string& site, Kind kind) const;

 private:
  struct Request;
  void remember(const std::string& site, Kind kind, SiteAnswer answer);

  StateStore& store_;
};

}  // namespace shell::backend::gtk
