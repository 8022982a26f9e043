// Which key does what, and when the window takes it: before the page, or
// only when the page left it alone.
#include "page_tools/key_table.h"

#include <gtest/gtest.h>

namespace {

using shell::backend::gtk::key_action;
using shell::backend::gtk::KeyAction;
using shell::backend::gtk::KeyMoment;

TEST(KeyTable, EachKeyHasOneActionAtOneMoment) {
  constexpr auto kNone = GdkModifierType(0);
  constexpr auto kCtrl = GDK_CONTROL_MASK;
  constexpr auto kShift = GDK_SHIFT_MASK;
  constexpr auto kCtrlShift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  const struct {
    guint keyval;
    GdkModifierType modifiers;
    std::optional<KeyAction> before, after;
  } cases[] = {
      {GDK_KEY_F5, kNone, KeyAction::Reload, std::nullopt},
      {GDK_KEY_F5, kShift, KeyAction::ReloadFromNetwork, std::nullopt},
      {GDK_KEY_R, kCtrlShift, KeyAction::ReloadFromNetwork, std::nullopt},  // Shift makes the capital
      {GDK_KEY_R, kCtrl, KeyAction::Reload, std::nullopt},                  // and so does Caps Lock
      {GDK_KEY_Left, GDK_ALT_MASK, KeyAction::Back, std::nullopt},
      {GDK_KEY_Left, kNone, std::nullopt, std::nullopt},                   // the page's caret
      {GDK_KEY_plus, kCtrlShift, KeyAction::ZoomIn, std::nullopt},
      {GDK_KEY_KP_Insert, kCtrl, KeyAction::ZoomReset, std::nullopt},
      {GDK_KEY_F11, kNone, KeyAction::FullScreen, std::nullopt},
      {GDK_KEY_F11, kCtrl, std::nullopt, std::nullopt},
      {GDK_KEY_w, kCtrl, KeyAction::CloseWindow, std::nullopt},
      {GDK_KEY_f, kCtrl, std::nullopt, KeyAction::Find},                    // the page may keep these
      {GDK_KEY_G, kCtrlShift, std::nullopt, KeyAction::FindPrevious},
      {GDK_KEY_F3, kNone, std::nullopt, KeyAction::FindNext},
      {GDK_KEY_p, kCtrl, std::nullopt, KeyAction::Print},
      {GDK_KEY_p, GdkModifierType(kCtrl | GDK_ALT_MASK), std::nullopt, std::nullopt},
      {GDK_KEY_f, GdkModifierType(kCtrl | GDK_LOCK_MASK), std::nullopt, KeyAction::Find},  // Caps Lock does not count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_action(c.keyval, c.modifiers, KeyMoment::BeforePage), c.before) << gdk_keyval_name(c.keyval);
    EXPECT_EQ(key_action(c.keyval, c.modifiers, KeyMoment::AfterPage), c.after) << gdk_keyval_name(c.keyval);
  }
}

}  // namespace
