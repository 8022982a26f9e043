#include "window/launcher_count.h"

#include "window/unread_count.h"

namespace shell::backend::gtk {
namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
// Docks take the signal from any object path.
constexpr const char* kPath = "/com/canonical/unity/launcherentry";

}  // namespace

LauncherCount::LauncherCount(GApplication* application, const std::string& identifier)
    : app_uri_("application://" + identifier + ".desktop"),
      bus_(application ? g_application_get_dbus_connection(application) : nullptr) {
  if (bus_) g_object_ref(bus_);
}

LauncherCount::~LauncherCount() {
  if (bus_) g_object_unref(bus_);
}

void LauncherCount::follow(ViewState& state) {
  g_signal_connect(state.view, "notify::title", G_CALLBACK(on_title), &state);
  // A local page may keep the title the site had; its commit clears the
  // count all the same.
  g_signal_connect(state.view, "load-changed", G_CALLBACK(on_load_changed), &state);
}

void LauncherCount::on_title(WebKitWebView*, GParamSpec*, gpointer state) {
  update(*static_cast<ViewState*>(state));
}

void LauncherCount::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer state) {
  if (event == WEBKIT_LOAD_COMMITTED) update(*static_cast<ViewState*>(state));
}

void LauncherCount::update(ViewState& state) {
  const char* title = webkit_web_view_get_title(state.view);
  // The engine names a page before it is committed, when the guard still
  // speaks of the page before: the address says where the view is going.
  const NavigationGuard& guard = state.guard;
  const bool local = guard.shows_local_page() || guard.origin().contains(webkit_web_view_get_uri(state.view));
  std::optional<std::int64_t> count = local || !title ? std::nullopt : unread_count_in(title);
  if (count == 0) count.reset();
  state.services.launcher_count.show(count);
}

void LauncherCount::show(std::optional<std::int64_t> count) {
  if (!bus_ || count == shown_) return;
  shown_ = count;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  g_dbus_connection_emit_signal(bus_, nullptr, kPath, kInterface, "Update",
                                g_variant_new("(sa{sv})", app_uri_.c_str(), &properties), nullptr);
}

}  // namespace shell::backend::gtk
