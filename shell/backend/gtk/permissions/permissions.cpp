#include "permissions/permissions.h"

#include <algorithm>
#include <vector>

#include "common/addresses.h"
#include "common/shell_text.h"
#include "permissions/permission_prompt.h"

namespace shell::backend::gtk {
namespace {

using Kind = Permissions::Kind;

// The user resets every answer by deleting this group from the store's
// file, or one kind's by deleting its key.
constexpr char kGroup[] = "site-permissions";

const char* key_of(Kind kind) {
  switch (kind) {
    case Kind::Notifications: return "notifications";
    case Kind::Camera: return "camera";
    case Kind::Microphone: return "microphone";
    case Kind::Location: return "location";
    case Kind::ClipboardRead: return "clipboard-read";
  }
  return "unknown";
}

// The prompt's question for what the site wants, with a place for the site.
const char* question_of(const std::vector<Kind>& kinds) {
  const bool camera = std::find(kinds.begin(), kinds.end(), Kind::Camera) != kinds.end();
  const bool microphone = std::find(kinds.begin(), kinds.end(), Kind::Microphone) != kinds.end();
  // Translators: the permission bar's question; %1$s is the site, as "example.com" or "127.0.0.1:8080".
  if (camera && microphone) return shell_text("%1$s wants to use your camera and microphone.");
  // Translators: the permission bar's question; %1$s is the site.
  if (camera) return shell_text("%1$s wants to use your camera.");
  // Translators: the permission bar's question; %1$s is the site.
  if (microphone) return shell_text("%1$s wants to use your microphone.");
  switch (kinds.front()) {
    // Translators: the permission bar's question; %1$s is the site.
    case Kind::Notifications: return shell_text("%1$s wants to show notifications.");
    // Translators: the permission bar's question; %1$s is the site.
    case Kind::Location: return shell_text("%1$s wants to know your location.");
    // Translators: the permission bar's question; %1$s is the site.
    case Kind::ClipboardRead: return shell_text("%1$s wants to see what you copied (read your clipboard).");
    // Translators: the permission bar's question; %1$s is the site.
    default: return shell_text("%1$s wants to use a feature of this computer.");
  }
}

// The kinds a request asks for; empty when the shell refuses it outright,
// nothing when it is left to the engine.
std::optional<std::vector<Kind>> kinds_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return std::vector{Kind::Notifications};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return std::vector{Kind::Location};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return std::vector{Kind::ClipboardRead};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    std::vector<Kind> kinds;
    // Sharing the screen is not among what pages may ask for.
    if (webkit_user_media_permission_is_for_display_device(media)) return kinds;
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back(Kind::Camera);
    if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back(Kind::Microphone);
    return kinds;
  }
  return std::nullopt;
}

// Only a web page has a site to answer for.
std::optional<std::string> site_of_page(const NavigationGuard& guard) {
  const auto& page = guard.committed();
  if (!page || kind_of(page->c_str(), guard.origin()) != AddressKind::Web) return std::nullopt;
  return site_of(page->c_str());
}

}  // namespace

void Permissions::enable_capture(WebKitSettings* settings) { webkit_settings_set_enable_media_stream(settings, TRUE); }

void Permissions::remember_notifications_in(WebKitWebContext* context) {
  auto on_initialize = +[](WebKitWebContext* context, gpointer self) {
    auto* permissions = static_cast<Permissions*>(self);
    const auto text = permissions->store_.get_string(kGroup, key_of(Kind::Notifications));
    GList* allowed = nullptr;
    GList* blocked = nullptr;
    for (const auto& [site, answer] : parse_site_answers(text.value_or(""))) {
      WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(site.c_str());
      if (!origin) continue;
      if (answer == SiteAnswer::Allow) {
        allowed = g_list_prepend(allowed, origin);
      } else {
        blocked = g_list_prepend(blocked, origin);
      }
    }
    webkit_web_context_initialize_notification_permissions(context, allowed, blocked);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    g_list_free_full(blocked, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  };
  g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(on_initialize), this);
}

std::optional<SiteAnswer> Permissions::answer(const std::string& site, Kind kind) const {
  const auto answers = parse_site_answers(store_.get_string(kGroup, key_of(kind)).value_or(""));
  const auto found = answers.find(site);
  if (found == answers.end()) return std::nullopt;
  return found->second;
}

void Permissions::remember(const std::string& site, Kind kind, SiteAnswer answer) {
  auto answers = parse_site_answers(store_.get_string(kGroup, key_of(kind)).value_or(""));
  answers[site] = answer;
  // A failed write keeps the answer for this run; the next write retries.
  (void)store_.set_string(kGroup, key_of(kind), format_site_answers(answers));
}

void Permissions::watch(ViewState& state) {
  auto on_request = +[](WebKitWebView*, WebKitPermissionRequest* request, gpointer data) -> gboolean {
    auto& state = *static_cast<ViewState*>(data);
    const auto site = site_of_page(state.guard);
    Permissions& self = state.services.permissions;
    const StoredAnswer stored = [&self, &site](Kind kind) { return self.answer(*site, kind); };
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
      may_list_devices(site, stored) ? webkit_permission_request_allow(request) : webkit_permission_request_deny(request);
      return TRUE;
    }
    const auto kinds = kinds_of(request);
    if (!kinds) return FALSE;  // the engine's default
    switch (decide_permission(*kinds, site, stored)) {
      case PermissionVerdict::Allow:
        webkit_permission_request_allow(request);
        return TRUE;
      case PermissionVerdict::Deny:
        webkit_permission_request_deny(request);
        return TRUE;
      case PermissionVerdict::Ask:
        break;
    }
    const std::string question = fill_in(question_of(*kinds), {site_host_for_people(*site)});
    g_object_ref(request);
    state.window->prompt->ask(question, [&self, site = *site, kinds = *kinds, request](PermissionPrompt::Reply reply) {
      if (reply == PermissionPrompt::Reply::Allow) {
        for (Kind kind : kinds) self.remember(site, kind, SiteAnswer::Allow);
        webkit_permission_request_allow(request);
      } else {
        if (reply == PermissionPrompt::Reply::Block) {
          for (Kind kind : kinds) self.remember(site, kind, SiteAnswer::Block);
        }
        webkit_permission_request_deny(request);
      }
      g_object_unref(request);
    });
    return TRUE;
  };
  auto on_load_changed = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A question asked for the page before is not the new page's.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<ViewState*>(data)->window->prompt->withdraw_all();
  };
  g_signal_connect(state.view, "permission-request", G_CALLBACK(on_request), &state);
  g_signal_connect(state.view, "load-changed", G_CALLBACK(on_load_changed), &state);
}

}  // namespace shell::backend::gtk
