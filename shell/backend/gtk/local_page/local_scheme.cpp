/*
 * Registers the origin's URI scheme on a web context and answers each of its requests from memory.
 * A request for the origin's host gets `serve`'s AssetResponse for its path, or for "/" when the
 * path is absent; any other host gets a plain-text 404. The status, the content type, an optional
 * Content-Security-Policy and nosniff are set on the response. The handler's context is allocated
 * once and never freed, so it lasts as long as the registration.
 */
#include "local_page/local_scheme.h"

#include "shell/marks.h"

namespace shell::backend::gtk {
namespace {

// Passed to the handler as user data; carries the origin that each request is checked against.
struct SchemeContext {
  LocalOrigin origin;
  std::function<AssetResponse(std::string_view)> serve;
};

AssetResponse not_found() {
  static constexpr std::string_view kText = "Not Found";
  // The body is the text's bytes only, with no trailing NUL.
  return AssetResponse{404, "text/plain; charset=utf-8", "", {kText.begin(), kText.end()}};
}

void serve_local_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& context = *static_cast<SchemeContext*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  mark("scheme-request", path ? path : "/");
  // Only the one host: scheme://other/… is not the application's.
  AssetResponse asset =
      context.origin.contains(webkit_uri_scheme_request_get_uri(request)) ? context.serve(path ? path : "/") : not_found();

  // g_bytes_new copies the body, so the stream stays valid after `asset` goes out of scope.
  GBytes* bytes = g_bytes_new(asset.body.data(), asset.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The exact body length is passed, so the engine knows the content size up front.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(asset.status),
                                        asset.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
  // Once headers are set WebKit takes the type from them alone, so
  // Content-Type must be among them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
  if (!asset.csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", asset.csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  // The request takes its own hold on the response, so the local references below can be dropped
  // afterwards.
  webkit_uri_scheme_request_finish_with_response(request, response);
  mark("scheme-response", path ? path : "/");
  g_object_unref(response);
  // The memory stream holds its own reference to the bytes, so unref order here does not matter.
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_local_scheme(WebKitWebContext* context, const LocalOrigin& origin,
                           std::function<AssetResponse(std::string_view)> serve) {
  // No destroy notify is passed below, so this allocation is never deleted.
  auto* scheme_context = new SchemeContext{origin, std::move(serve)};  // lives as long as the web context
  webkit_web_context_register_uri_scheme(context, origin.scheme.c_str(), serve_local_request, scheme_context,
                                         nullptr);
  webkit_security_manager_register_uri_scheme_as_display_isolated(webkit_web_context_get_security_manager(context),
                                                                  origin.scheme.c_str());
}

}  // namespace shell::backend::gtk
