/*
 * Decides a permission request from the stored answer for each kind it asks for, and whether a
 * page may learn the media device names.
 */
#include "permissions/permission_decision.h"

namespace shell::backend::gtk {

PermissionVerdict decide_permission(const std::vector<PermissionKind>& kinds, const std::optional<std::string>& site,
                                    const StoredAnswer& stored) {
  if (kinds.empty() || !site) return PermissionVerdict::Deny;
  bool all_allowed = true;
  for (PermissionKind kind : kinds) {
    const auto answer = stored(kind);
    // One Block ends the loop, so later kinds are not looked up.
    if (answer == SiteAnswer::Block) return PermissionVerdict::Deny;
    all_allowed = all_allowed && answer == SiteAnswer::Allow;
  }
  // Camera allowed and microphone unanswered gives Ask, so both are asked again together.
  return all_allowed ? PermissionVerdict::Allow : PermissionVerdict::Ask;
}

bool may_list_devices(const std::optional<std::string>& site, const StoredAnswer& stored) {
  return site && (stored(PermissionKind::Camera) == SiteAnswer::Allow ||
                  stored(PermissionKind::Microphone) == SiteAnswer::Allow);
}

}  // namespace shell::backend::gtk
