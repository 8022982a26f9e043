/*
 * Looks a key press up in one fixed table. The modifiers are cut down to Ctrl, Shift and Alt, and
 * the key is lowered to its small form. The first row whose key, modifiers and moment all match
 * gives the action. A key with no row, or one whose row is for the other moment, gives nothing.
 */
#include "page_tools/key_table.h"

namespace shell::backend::gtk {
namespace {

constexpr auto kNone = GdkModifierType(0);
constexpr auto kCtrl = GDK_CONTROL_MASK;
constexpr auto kShift = GDK_SHIFT_MASK;
constexpr auto kAlt = GDK_ALT_MASK;
// Both bits at once: a row matches only its exact set, so Ctrl alone and Ctrl+Shift each need a
// row of their own.
constexpr auto kCtrlShift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

struct Binding {
  guint keyval;
  GdkModifierType modifiers;
  KeyAction action;
  KeyMoment moment;
};

using enum KeyAction;
constexpr KeyMoment kBefore = KeyMoment::BeforePage, kAfter = KeyMoment::AfterPage;

// Each accepted combination has its own row because matching is exact; for example, F5 alone
// reloads, while F5 with Shift or with Ctrl reloads from the network. Letters are stored small
// because the lookup lowers the key first.
constexpr Binding kBindings[] = {
    {GDK_KEY_F5, kNone, Reload, kBefore},
    {GDK_KEY_Reload, kNone, Reload, kBefore},
    {GDK_KEY_r, kCtrl, Reload, kBefore},
    {GDK_KEY_F5, kShift, ReloadFromNetwork, kBefore},
    {GDK_KEY_F5, kCtrl, ReloadFromNetwork, kBefore},
    {GDK_KEY_Reload, kShift, ReloadFromNetwork, kBefore},
    {GDK_KEY_Reload, kCtrl, ReloadFromNetwork, kBefore},
    {GDK_KEY_r, kCtrlShift, ReloadFromNetwork, kBefore},
    {GDK_KEY_Left, kAlt, Back, kBefore},
    {GDK_KEY_KP_Left, kAlt, Back, kBefore},
    {GDK_KEY_Back, kNone, Back, kBefore},
    {GDK_KEY_Right, kAlt, Forward, kBefore},
    {GDK_KEY_KP_Right, kAlt, Forward, kBefore},
    {GDK_KEY_Forward, kNone, Forward, kBefore},
    // Plus needs Shift on many layouts, so Shift does not matter for zoom.
    {GDK_KEY_plus, kCtrl, ZoomIn, kBefore},
    {GDK_KEY_plus, kCtrlShift, ZoomIn, kBefore},
    {GDK_KEY_equal, kCtrl, ZoomIn, kBefore},
    {GDK_KEY_equal, kCtrlShift, ZoomIn, kBefore},
    {GDK_KEY_KP_Add, kCtrl, ZoomIn, kBefore},
    {GDK_KEY_KP_Add, kCtrlShift, ZoomIn, kBefore},
    {GDK_KEY_minus, kCtrl, ZoomOut, kBefore},
    {GDK_KEY_minus, kCtrlShift, ZoomOut, kBefore},
    {GDK_KEY_underscore, kCtrl, ZoomOut, kBefore},
    {GDK_KEY_underscore, kCtrlShift, ZoomOut, kBefore},
    {GDK_KEY_KP_Subtract, kCtrl, ZoomOut, kBefore},
    {GDK_KEY_KP_Subtract, kCtrlShift, ZoomOut, kBefore},
    {GDK_KEY_0, kCtrl, ZoomReset, kBefore},
    {GDK_KEY_KP_0, kCtrl, ZoomReset, kBefore},
    {GDK_KEY_KP_Insert, kCtrl, ZoomReset, kBefore},  // the keypad's 0 without Num Lock
    {GDK_KEY_F11, kNone, FullScreen, kBefore},
    {GDK_KEY_w, kCtrl, CloseWindow, kBefore},
    {GDK_KEY_f, kCtrl, Find, kAfter},
    {GDK_KEY_F3, kNone, FindNext, kAfter},
    {GDK_KEY_g, kCtrl, FindNext, kAfter},
    {GDK_KEY_F3, kShift, FindPrevious, kAfter},
    {GDK_KEY_g, kCtrlShift, FindPrevious, kAfter},
    {GDK_KEY_p, kCtrl, Print, kAfter},
};

}  // namespace

std::optional<KeyAction> key_action(guint keyval, GdkModifierType modifiers, KeyMoment moment) {
  // Only these three bits count, so a key pressed with Num Lock on still matches: Ctrl+R with Num
  // Lock on leaves mods equal to kCtrl.
  const auto mods = GdkModifierType(modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK));
  // Shift or Caps Lock may turn a letter into its capital.
  const guint key = gdk_keyval_to_lower(keyval);
  // A linear scan where the first match wins; Ctrl+Shift+R arrives as GDK_KEY_R, is lowered to r,
  // and so meets the {r, kCtrlShift} row as ReloadFromNetwork.
  for (const Binding& binding : kBindings) {
    if (binding.keyval == key && binding.modifiers == mods && binding.moment == moment) return binding.action;
  }
  return std::nullopt;
}

}  // namespace shell::backend::gtk
