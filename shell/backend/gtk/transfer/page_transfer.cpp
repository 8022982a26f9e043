#include "transfer/page_transfer.h"

#include <nlohmann/json.hpp>

#include "transfer/transfer_script.h"

namespace shell::backend::gtk {
namespace {

const char* name_of(TransferKind kind) { return kind == TransferKind::Paste ? "paste" : "drop"; }

std::string base64(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(encoded);
  g_free(encoded);
  return text;
}

void call_helper(WebKitWebView* view, const char* body, GVariant* arguments) {
  // Nothing to answer: a view whose helper is gone simply gets no event.
  webkit_web_view_call_async_javascript_function(view, body, -1, arguments, kTransferWorld, nullptr, nullptr, nullptr,
                                                 nullptr);
}

}  // namespace

void install_transfer_helper(WebKitUserContentManager* manager) {
  // At document start, so that the helper hears an event before the page.
  WebKitUserScript* helper =
      webkit_user_script_new_for_world(kTransferScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kTransferWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, helper);
  webkit_user_script_unref(helper);
}

void arm_transfer(WebKitWebView* view, TransferKind kind) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "kind", g_variant_new_string(name_of(kind)));
  call_helper(view, "globalThis.shellTransfer?.arm(kind);", g_variant_builder_end(&arguments));
}

void deliver_transfer(WebKitWebView* view, TransferKind kind, const Transfer& transfer) {
  nlohmann::json delivery{{"strings", nlohmann::json::object()}, {"files", nlohmann::json::array()}};
  for (const auto& [type, value] : transfer.strings) delivery["strings"][type] = value;
  for (const TransferFile& file : transfer.files) {
    delivery["files"].push_back({{"name", file.name}, {"type", file.type}, {"base64", base64(file.bytes)}});
  }
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "kind", g_variant_new_string(name_of(kind)));
  // One JSON string: strings cross into the script world intact.
  const std::string json = delivery.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  g_variant_builder_add(&arguments, "{sv}", "json", g_variant_new_string(json.c_str()));
  call_helper(view, "globalThis.shellTransfer?.deliver(kind, json);", g_variant_builder_end(&arguments));
}

}  // namespace shell::backend::gtk
