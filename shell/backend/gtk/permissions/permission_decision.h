// The shell's answer to a page's permission request, as a pure function of
// what it asks, for which site, and what the user answered before: nothing
// is granted without an answer of the user's, one kind blocked blocks the
// whole request, and a page without a site (a local page, an address that is
// not http or https) or a kind pages may not ask for is refused outright.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "permissions/site_answers.h"

namespace shell::backend::gtk {

enum class PermissionKind { Notifications, Camera, Microphone, Location, ClipboardRead };

enum class PermissionVerdict { Allow, Deny, Ask };

// The user's stored answer for the request's site and one kind, if any.
using StoredAnswer = std::function<std::optional<SiteAnswer>(PermissionKind)>;

// For a request of `kinds` (empty: something pages may not ask for, such as
// sharing the screen) from the page of `site` (none: a page without one).
PermissionVerdict decide_permission(const std::vector<PermissionKind>& kinds, const std::optional<std::string>& site,
                                    const StoredAnswer& stored);

// Whether the page of `site` may learn the names of the media devices: only
// once the user let it use the camera or the microphone.
bool may_list_devices(const std::optional<std::string>& site, const StoredAnswer& stored);

}  // namespace shell::backend::gtk
