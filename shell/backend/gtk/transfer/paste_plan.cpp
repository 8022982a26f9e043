#include "transfer/paste_plan.h"

#include <algorithm>
#include <array>

namespace shell::backend::gtk {
namespace {

// The images a page can show, the most faithful first.
constexpr std::array<const char*, 5> kImageTypes = {"image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp"};

bool offers(const std::vector<std::string>& mime_types, const std::string& type) {
  return std::find(mime_types.begin(), mime_types.end(), type) != mime_types.end();
}

}  // namespace

bool is_plain_text(const std::string& mime_type) {
  return mime_type == "text/plain" || mime_type.starts_with("text/plain;");
}

PastePlan plan_paste(const std::vector<std::string>& mime_types) {
  PastePlan plan;
  const bool any_text = std::any_of(mime_types.begin(), mime_types.end(), is_plain_text);
  // Rich text is what a browser pastes when there is some, and the engine
  // pastes it as well as a browser; an image with it stays in the HTML.
  if (!offers(mime_types, "text/html")) {
    for (const char* type : kImageTypes) {
      if (offers(mime_types, type)) {
        plan.kind = PastePlan::Kind::CarryImage;
        plan.image_type = type;
        plan.with_text = any_text;
        return plan;
      }
    }
  }
  // Only when nothing else is offered: the shell's offer replaces the
  // other program's, so no format of its own may be lost.
  const bool only_text = any_text && std::all_of(mime_types.begin(), mime_types.end(), is_plain_text);
  if (only_text && !offers(mime_types, "text/plain")) plan.kind = PastePlan::Kind::OfferPlainText;
  return plan;
}

}  // namespace shell::backend::gtk
