// What each kind of view gets from the wiring table: every view is guarded
// first, a window a page opened never gets what belongs to the main window
// (the bridge, the returns to the local page, the unread count), and the
// app's policies take out what they turn off.
#include "wiring/view_wiring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

using shell::Policies;
using shell::backend::gtk::concerns_of;
using shell::backend::gtk::ViewRole;

bool has(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr ViewRole kRoles[] = {ViewRole::Main, ViewRole::Start, ViewRole::Popup, ViewRole::SiteWindow};

TEST(ViewWiring, EveryViewIsGuardedBeforeAnythingElseAndFollowsThePolicy) {
  for (const ViewRole role : kRoles) {
    const auto names = concerns_of(role, Policies{});
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "guard") << static_cast<int>(role);
    EXPECT_TRUE(has(names, "navigation policy")) << static_cast<int>(role);
    EXPECT_TRUE(has(names, "context menu")) << static_cast<int>(role);
  }
}

TEST(ViewWiring, EachRoleGetsItsOwnAndNoOther) {
  const struct {
    ViewRole role;
    std::vector<std::string_view> gets, lacks;
  } cases[] = {
      {ViewRole::Main,
       {"bridge", "failed-load fallback", "crash restarts", "unread count", "site zoom", "browser keys", "page tools",
        "downloads bar", "permission questions", "new windows", "hand-over from start view"},
       {"close key", "window title", "closed on crash", "start view's pages"}},
      {ViewRole::Start,
       {"bridge", "browser keys", "network return", "start view's pages"},
       {"page tools", "downloads bar", "new windows", "permission questions", "paste and drop"}},
      {ViewRole::Popup,
       {"page tools", "downloads bar", "permission questions", "paste and drop", "close key", "window title",
        "closed on crash", "new windows"},
       {"bridge", "failed-load fallback", "crash restarts", "network return", "unread count", "browser keys",
        "site zoom", "background"}},
      {ViewRole::SiteWindow,
       {"page tools", "downloads bar", "permission questions", "paste and drop", "browser keys", "site zoom",
        "close key", "window title", "closed on crash", "new windows", "notifications"},
       {"bridge", "failed-load fallback", "crash restarts", "network return", "unread count", "local page exits",
        "heap trim", "background", "hand-over from start view"}},
  };
  for (const auto& c : cases) {
    const auto names = concerns_of(c.role, Policies{});
    for (const auto name : c.gets) EXPECT_TRUE(has(names, name)) << static_cast<int>(c.role) << " gets " << name;
    for (const auto name : c.lacks) EXPECT_FALSE(has(names, name)) << static_cast<int>(c.role) << " lacks " << name;
  }
}

TEST(ViewWiring, APolicyTurnedOffTakesItsConcernAway) {
  Policies off;
  off.local_page_on_failed_loads = false;
  off.reload_local_page_on_network_return = false;
  off.crash_restarts.enabled = false;
  off.trim_heap_after_navigations = false;
  const auto names = concerns_of(ViewRole::Main, off);
  for (const auto name : {"failed-load fallback", "network return", "crash restarts", "heap trim"}) {
    EXPECT_FALSE(has(names, name)) << name;
  }
  EXPECT_TRUE(has(names, "guard"));
}

}  // namespace
