// The shell's answer to a page's permission request, from what the user
// answered before.
#include "permissions/permission_decision.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using shell::backend::gtk::decide_permission;
using shell::backend::gtk::may_list_devices;
using shell::backend::gtk::PermissionKind;
using shell::backend::gtk::PermissionVerdict;
using shell::backend::gtk::SiteAnswer;
using shell::backend::gtk::StoredAnswer;
using Kind = PermissionKind;

constexpr char kSite[] = "https://example.com:443";

StoredAnswer answers(std::map<Kind, SiteAnswer> stored) {
  return [stored](Kind kind) -> std::optional<SiteAnswer> {
    const auto found = stored.find(kind);
    if (found == stored.end()) return std::nullopt;
    return found->second;
  };
}

TEST(PermissionDecision, NothingIsGrantedWithoutTheUsersAnswer) {
  const struct {
    const char* name;
    std::vector<Kind> kinds;
    std::optional<std::string> site;
    std::map<Kind, SiteAnswer> stored;
    PermissionVerdict verdict;
  } cases[] = {
      {"never answered: ask", {Kind::Notifications}, kSite, {}, PermissionVerdict::Ask},
      {"allowed before", {Kind::Location}, kSite, {{Kind::Location, SiteAnswer::Allow}}, PermissionVerdict::Allow},
      {"blocked before", {Kind::Location}, kSite, {{Kind::Location, SiteAnswer::Block}}, PermissionVerdict::Deny},
      {"another kind's answer does not count",
       {Kind::Microphone}, kSite, {{Kind::Camera, SiteAnswer::Allow}}, PermissionVerdict::Ask},
      {"camera and microphone, both allowed",
       {Kind::Camera, Kind::Microphone}, kSite,
       {{Kind::Camera, SiteAnswer::Allow}, {Kind::Microphone, SiteAnswer::Allow}}, PermissionVerdict::Allow},
      {"camera and microphone, one allowed: ask for both",
       {Kind::Camera, Kind::Microphone}, kSite, {{Kind::Camera, SiteAnswer::Allow}}, PermissionVerdict::Ask},
      {"camera and microphone, one blocked: refused",
       {Kind::Camera, Kind::Microphone}, kSite,
       {{Kind::Camera, SiteAnswer::Allow}, {Kind::Microphone, SiteAnswer::Block}}, PermissionVerdict::Deny},
      {"a page without a site (a local page)", {Kind::Notifications}, std::nullopt, {}, PermissionVerdict::Deny},
      {"no site, whatever was stored",
       {Kind::ClipboardRead}, std::nullopt, {{Kind::ClipboardRead, SiteAnswer::Allow}}, PermissionVerdict::Deny},
      {"a kind pages may not ask for (the screen)", {}, kSite, {}, PermissionVerdict::Deny},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_permission(c.kinds, c.site, answers(c.stored)), c.verdict) << c.name;
  }
}

TEST(PermissionDecision, DeviceNamesOnlyForASiteThatMayUseADevice) {
  const struct {
    const char* name;
    std::optional<std::string> site;
    std::map<Kind, SiteAnswer> stored;
    bool listed;
  } cases[] = {
      {"nothing answered", kSite, {}, false},
      {"camera allowed", kSite, {{Kind::Camera, SiteAnswer::Allow}}, true},
      {"microphone allowed", kSite, {{Kind::Microphone, SiteAnswer::Allow}}, true},
      {"both blocked", kSite, {{Kind::Camera, SiteAnswer::Block}, {Kind::Microphone, SiteAnswer::Block}}, false},
      {"location allowed is no device", kSite, {{Kind::Location, SiteAnswer::Allow}}, false},
      {"no site", std::nullopt, {{Kind::Camera, SiteAnswer::Allow}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(may_list_devices(c.site, answers(c.stored)), c.listed) << c.name;
  }
}

}  // namespace
