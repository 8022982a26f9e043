/*
 * Installs a script message channel and two document-start scripts on a content manager, both
 * limited to top frames of the local origin's host. Each message's "command" and "args" strings
 * become an IpcMessage, stamped with the page address that `ends` reports, and go to
 * `ends->deliver`. The engine's reply object and its JavaScript context are held by shared owners
 * that release them on the UI thread, so the answer closure may run later on another thread.
 * Answering with resolved true settles the page's call with the payload as a string; false rejects
 * it with the payload as the error message.
 */
#include "local_page/ipc_bridge.h"

#include "local_page/bridge_scripts.h"
#include "local_page/ui_release.h"

namespace shell::backend::gtk {
namespace {

void answer_message(WebKitScriptMessageReply* reply, JSCContext* context, bool resolved,
                    const std::string& payload) {
  if (resolved) {
    JSCValue* value = jsc_value_new_string(context, payload.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(reply, payload.c_str());
  }
}

// As bytes, not as a C string: a name with a NUL in it must not reach the
// dispatcher cut short at the NUL.
std::string string_property(JSCValue* value, const char* name) {
  std::string text;
  // A message that is not an object, such as a bare string, yields an empty command and empty
  // args.
  if (!jsc_value_is_object(value)) return text;
  JSCValue* property = jsc_value_object_get_property(value, name);
  if (jsc_value_is_string(property)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(property);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (data) text.assign(data, size);
    g_bytes_unref(bytes);
  }
  // The property value is released whether or not it was a string, including when it is absent.
  g_object_unref(property);
  return text;
}

void unref_reply(gpointer reply) { webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(reply)); }

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* ends = static_cast<BridgeEnds*>(data);
  IpcMessage message;
  message.command = string_property(value, "command");
  message.args_json = string_property(value, "args");
  // Missing, non-string or empty args all become "{}", so the dispatcher always receives JSON
  // object text.
  if (message.args_json.empty()) message.args_json = "{}";
  message.page_uri = ends->page_uri();

  // The signal only lends the reply for this handler's duration; the extra reference is the one
  // ui_owned takes over.
  auto held_reply = ui_owned(webkit_script_message_reply_ref(reply), unref_reply);
  auto held_context = ui_owned(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), g_object_unref);
  message.answer = [held_reply, held_context](bool resolved, std::string payload) {
    answer_message(held_reply.get(), held_context.get(), resolved, payload);
  };
  ends->deliver(std::move(message));
  // TRUE tells the engine a reply will be sent, so it waits for the answer closure instead of
  // answering itself.
  return TRUE;  // answered, now or later
}

}  // namespace

void install_bridge(WebKitUserContentManager* manager, const LocalOrigin& origin, BridgeEnds* ends) {
  // Registered in kBridgeWorld, so only scripts running in that world can post to this handler.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandler, kBridgeWorld);
  g_signal_connect(manager, "script-message-with-reply-received::shell", G_CALLBACK(on_script_message), ends);

  // Only the local origin's top-level pages get the bridge.
  const std::string pattern = origin.scheme + "://" + origin.host + "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  // The relay runs in the isolated bridge world, while the page script below runs in the page's
  // own world.
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
      allow, nullptr);
  WebKitUserScript* page = webkit_user_script_new(kPageBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, relay);
  webkit_user_content_manager_add_script(manager, page);
  // The manager keeps its own references after add_script, so these are released here.
  webkit_user_script_unref(relay);
  webkit_user_script_unref(page);
}

}  // namespace shell::backend::gtk
