#include "view/zoom.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace shell::backend::gtk {
namespace {

// A browser's steps: finer near 100 %, coarser far from it.
constexpr double kSteps[] = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
constexpr double kSame = 0.001;  // levels this close are one step
constexpr char kGroup[] = "zoom";
constexpr char kKey[] = "level";

// A level from the store, which a person may have edited: within the steps.
double usable(std::optional<double> stored) {
  if (!stored || !std::isfinite(*stored)) return 1.0;
  return std::clamp(*stored, kSteps[0], kSteps[std::size(kSteps) - 1]);
}

}  // namespace

double zoom_step(double level, int direction) {
  if (direction == 0) return 1.0;
  if (direction > 0) {
    for (double step : kSteps) {
      if (step > level + kSame) return step;
    }
    return kSteps[std::size(kSteps) - 1];
  }
  for (auto step = std::rbegin(kSteps); step != std::rend(kSteps); ++step) {
    if (*step < level - kSame) return *step;
  }
  return kSteps[0];
}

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
  if (std::abs(level - level_) < kSame && std::abs(webkit_web_view_get_zoom_level(view) - level) < kSame) return;
  level_ = level;
  webkit_web_view_set_zoom_level(view, level_);
  // A level that cannot be stored still holds for this run.
  (void)store_.set_double(kGroup, kKey, level_);
}

}  // namespace shell::backend::gtk
