#include "navigation/outside_links.h"

#include <gtk/gtk.h>

#include <string_view>

#include "navigation/new_windows.h"
#include "common/shell_text.h"

namespace shell::backend::gtk {
namespace {

void finish_launch(GObject*, GAsyncResult* result, gpointer context) {
  GError* error = nullptr;
  g_app_info_launch_default_for_uri_finish(result, &error);
  g_clear_error(&error);  // no handler, or it failed: nobody to tell
  if (context) g_object_unref(context);
}

// The menu may outlive its view: the item holds the view weakly.
void on_open_link_in_new_window(GSimpleAction*, GVariant* link_variant, gpointer weak_view) {
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(static_cast<GWeakRef*>(weak_view)));
  if (!view) return;
  if (ViewState* state = view_state_of(view)) {
    const char* link = g_variant_get_string(link_variant, nullptr);
    if (same_site(link, state->guard.committed().value_or("").c_str())) {
      open_site_window(*state, link);
    } else {
      hand_to_desktop(link, state->services.origin);
    }
  }
  g_object_unref(view);
}

void free_weak_view(gpointer weak_view, GClosure*) {
  g_weak_ref_clear(static_cast<GWeakRef*>(weak_view));
  delete static_cast<GWeakRef*>(weak_view);
}

bool opens_in_new_window(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return true;
    default:
      return false;
  }
}

WebKitContextMenuItem* open_in_new_window_item(const char* link, WebKitWebView* view) {
  GSimpleAction* action = g_simple_action_new("open-link-in-new-window", G_VARIANT_TYPE_STRING);
  auto* weak_view = new GWeakRef;
  g_weak_ref_init(weak_view, view);
  g_signal_connect_data(action, "activate", G_CALLBACK(on_open_link_in_new_window), weak_view, free_weak_view,
                        GConnectFlags(0));
  // The engine's own label, so the menu reads as it always does.
  WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(
      // Translators: a link's context-menu item, worded as the web engine words it in your language.
      G_ACTION(action), shell_text("Open Link in New _Window"), g_variant_new_string(link));
  g_object_unref(action);  // the item holds it
  return item;
}

}  // namespace

void offer_menu_links_in_new_windows(ViewState& state, WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  const auto& origin = state.services.origin;
  WebKitWebView* view = state.view;
  const char* link = webkit_hit_test_result_get_link_uri(hit);
  const AddressKind kind = link ? kind_of(link, origin) : AddressKind::Engine;
  const bool leaves = kind == AddressKind::Web || kind == AddressKind::OtherScheme;

  GList* items = g_list_copy(webkit_context_menu_get_items(menu));  // the menu changes below
  int position = 0;
  for (GList* node = items; node; node = node->next, ++position) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW) {
      webkit_context_menu_remove(menu, item);
      if (leaves) {
        webkit_context_menu_insert(menu, open_in_new_window_item(link, view), position);
      } else {
        --position;
      }
    } else if (opens_in_new_window(action)) {
      webkit_context_menu_remove(menu, item);
      --position;
    }
  }
  g_list_free(items);
}

void hand_to_desktop(const char* uri, const LocalOrigin& origin) {
  const AddressKind kind = kind_of(uri, origin);
  if (kind != AddressKind::Web && kind != AddressKind::OtherScheme) return;
  // The display's launch context tells the handler where to open and lets
  // the desktop show that something is starting.
  GdkDisplay* display = gdk_display_get_default();
  GAppLaunchContext* context = display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
  g_app_info_launch_default_for_uri_async(uri, context, nullptr, finish_launch, context);
}

}  // namespace shell::backend::gtk
