#include "view/launcher_count.h"

#include "view/unread_count.h"

namespace shell::backend::gtk {
namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
// Docks take the signal from any object path.
constexpr const char* kPath = "/com/canonical/unity/launcherentry";

}  // namespace

struct LauncherCount::Followed {
  void update(WebKitWebView* view);

  LauncherCount* launcher;
  const NavigationGuard* guard;
};

LauncherCount::LauncherCount(GApplication* application, const std::string& identifier)
    : app_uri_("application://" + identifier + ".desktop"),
      bus_(application ? g_application_get_dbus_connection(application) : nullptr) {
  if (bus_) g_object_ref(bus_);
}

LauncherCount::~LauncherCount() {
  if (bus_) g_object_unref(bus_);
}

void LauncherCount::follow(WebKitWebView* view, const NavigationGuard& guard) {
  auto* followed = new Followed{this, &guard};
  g_signal_connect_data(view, "notify::title", G_CALLBACK(on_title), followed,
                        [](gpointer data, GClosure*) { delete static_cast<Followed*>(data); }, GConnectFlags(0));
  // A built-in page may keep the title the site had; its commit clears the
  // count all the same.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), followed);
}

void LauncherCount::on_title(WebKitWebView* view, GParamSpec*, gpointer followed) {
  static_cast<Followed*>(followed)->update(view);
}

void LauncherCount::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer followed) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Followed*>(followed)->update(view);
}

void LauncherCount::Followed::update(WebKitWebView* view) {
  const char* title = webkit_web_view_get_title(view);
  // The engine names a page before it is committed, when the guard still
  // speaks of the page before: the address says where the view is going.
  const bool local = guard->shows_local_page() || guard->origin().contains(webkit_web_view_get_uri(view));
  std::optional<std::int64_t> count = local || !title ? std::nullopt : unread_count_in(title);
  if (count == 0) count.reset();
  launcher->show(count);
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
