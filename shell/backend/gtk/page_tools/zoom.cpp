#include "page_tools/zoom.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace shell::backend::gtk {
namespace {

constexpr char kGroup[] = "zoom";
constexpr char kKey[] = "level";

// A level from the store, which a person may have edited: within the steps.
double usable(std::optional<double> stored) {
  if (!stored || !std::isfinite(*stored)) return 1.0;
  return std::clamp(*stored, kZoomSteps.front(), kZoomSteps.back());
}

}  // namespace

SiteZoom::SiteZoom(StateStore& store, const LocalOrigin& origin)
    : store_(store), origin_(origin), level_(usable(store.get_double(kGroup, kKey))) {}

void SiteZoom::follow(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void SiteZoom::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* zoom = static_cast<SiteZoom*>(self);
  // At the commit the view's address is the page's own, and nothing of it
  // has been drawn yet (its script may see one layout at the old level, then
  // a resize).
  const bool local = zoom->origin_.contains(webkit_web_view_get_uri(view));
  webkit_web_view_set_zoom_level(view, local ? 1.0 : zoom->level_);
}

void SiteZoom::step(WebKitWebView* view, int direction) {
  const double level = zoom_step(level_, direction);
  if (std::abs(level - level_) < kSameZoom && std::abs(webkit_web_view_get_zoom_level(view) - level) < kSameZoom) return;
  level_ = level;
  webkit_web_view_set_zoom_level(view, level_);
  // A level that cannot be stored still holds for this run.
  (void)store_.set_double(kGroup, kKey, level_);
}

}  // namespace shell::backend::gtk
