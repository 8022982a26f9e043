#include "transfer/paste.h"

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/shell_text.h"
#include "transfer/clipboard_reads.h"
#include "transfer/page_transfer.h"
#include "transfer/paste_plan.h"
#include "transfer/weak_view.h"

namespace shell::backend::gtk {
namespace {

// The text another program offers comes within milliseconds; a program that
// does not answer must not hold the key (and the window) for longer.
constexpr std::chrono::milliseconds kTextWait{1000};
// A screenshot of a large screen is a few MiB as PNG.
constexpr std::size_t kLargestImage = 64 * 1024 * 1024;

bool is_paste_key(guint keyval, GdkModifierType state) {
  const auto modifiers = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
  return (modifiers == GDK_CONTROL_MASK && (keyval == GDK_KEY_v || keyval == GDK_KEY_V)) ||
         (modifiers == GDK_SHIFT_MASK && (keyval == GDK_KEY_Insert || keyval == GDK_KEY_KP_Insert));
}

std::vector<std::string> mime_types_of(GdkClipboard* clipboard) {
  gsize count = 0;
  const char* const* types = gdk_content_formats_get_mime_types(gdk_clipboard_get_formats(clipboard), &count);
  return std::vector<std::string>(types, types + count);
}

std::string image_name(const std::string& type) {
  const std::string subtype = type.substr(type.find('/') + 1);
  return "image." + (subtype == "jpeg" ? std::string("jpg") : subtype);
}

// The same text under every text type, which the clipboard then lists as
// this program's; `then` runs once it is offered, or could not be read.
void offer_plain_text(GdkClipboard* clipboard, std::function<void()> then) {
  read_clipboard_text(clipboard, [clipboard, then = std::move(then)](std::optional<std::string> text) {
    if (text) gdk_clipboard_set_text(clipboard, text->c_str());
    then();
  });
}

// The engine reads the clipboard while it pastes, within the key's own
// handling; so for a key the text is offered before the key goes on, in a
// loop of its own that waits at most kTextWait.
void offer_plain_text_now(GdkClipboard* clipboard) {
  // Another paste key while this one waits goes on as it is.
  static bool waiting = false;
  if (waiting) return;
  waiting = true;
  auto done = std::make_shared<bool>(false);
  offer_plain_text(clipboard, [done] { *done = true; });
  const auto deadline = std::chrono::steady_clock::now() + kTextWait;
  // Wakes the loop up now and then, so that the deadline holds when no
  // event comes.
  const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!*done && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  waiting = false;
}

// What the shell reads for a paste it carries, until the reads are done.
struct CarriedPaste {
  explicit CarriedPaste(WebKitWebView* web_view) : view(web_view) {}

  WeakView view;
  int reads = 0;
  Transfer transfer;
};

void finish_read(const std::shared_ptr<CarriedPaste>& paste) {
  if (--paste->reads > 0 || !paste->view.get()) return;
  deliver_transfer(paste->view.get(), TransferKind::Paste, paste->transfer);
}

void carry_image(WebKitWebView* view, GdkClipboard* clipboard, const PastePlan& plan) {
  // Before the key goes on to the engine, whose paste the helper takes.
  arm_transfer(view, TransferKind::Paste);
  auto paste = std::make_shared<CarriedPaste>(view);
  paste->reads = plan.with_text ? 2 : 1;
  const std::string type = plan.image_type;
  read_clipboard_bytes(clipboard, type, kLargestImage, [paste, type](std::optional<std::string> bytes) {
    if (bytes) paste->transfer.files.push_back({image_name(type), type, std::move(*bytes)});
    finish_read(paste);
  });
  if (plan.with_text) {
    read_clipboard_text(clipboard, [paste](std::optional<std::string> text) {
      if (text) paste->transfer.strings.emplace_back("text/plain", std::move(*text));
      finish_read(paste);
    });
  }
}

// The plan for a paste from the clipboard of `view`; AsIs for the page's own
// copy, which the engine knows all of.
PastePlan plan_for(GdkClipboard* clipboard) {
  return gdk_clipboard_is_local(clipboard) ? PastePlan{} : plan_paste(mime_types_of(clipboard));
}

gboolean on_key_pressed(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType state, gpointer) {
  if (!is_paste_key(keyval, state)) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(keys)));
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(view));
  const PastePlan plan = plan_for(clipboard);
  if (plan.kind == PastePlan::Kind::OfferPlainText) offer_plain_text_now(clipboard);
  if (plan.kind == PastePlan::Kind::CarryImage) carry_image(view, clipboard, plan);
  return FALSE;  // the key goes on to the page, and the engine pastes
}

// The context menu's Paste, made ready as the key is, then the engine's.
void on_menu_paste(GSimpleAction*, GVariant*, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(view));
  const PastePlan plan = plan_for(clipboard);
  if (plan.kind == PastePlan::Kind::OfferPlainText) {
    g_object_ref(view);
    offer_plain_text(clipboard, [view] {
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
      g_object_unref(view);
    });
    return;
  }
  if (plan.kind == PastePlan::Kind::CarryImage) carry_image(view, clipboard, plan);
  webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
}

}  // namespace

void carry_menu_pastes(WebKitWebView* view, WebKitContextMenu* menu) {
  GList* items = webkit_context_menu_get_items(menu);
  for (GList* node = items; node; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    if (webkit_context_menu_item_get_stock_action(item) != WEBKIT_CONTEXT_MENU_ACTION_PASTE) continue;
    GSimpleAction* action = g_simple_action_new("shell-paste", nullptr);
    // Only when the engine would paste: an editable field, something to paste.
    g_simple_action_set_enabled(action, g_action_get_enabled(webkit_context_menu_item_get_gaction(item)));
    g_signal_connect_object(action, "activate", G_CALLBACK(on_menu_paste), view, GConnectFlags(0));
    // The engine's own label, so the menu reads as it always does.
    WebKitContextMenuItem* paste = webkit_context_menu_item_new_from_gaction(
        // Translators: the context-menu item, worded as the web engine words it in your language.
        G_ACTION(action), shell_text("_Paste"), nullptr);
    g_object_unref(action);  // the item holds it
    const int position = g_list_position(items, node);
    webkit_context_menu_remove(menu, item);
    webkit_context_menu_insert(menu, paste, position);
    break;
  }
}

void carry_pastes(WebKitWebView* view) {
  GtkEventController* keys = gtk_event_controller_key_new();
  // Before the engine's own handling of the key, which pastes.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(view), keys);
}

}  // namespace shell::backend::gtk
