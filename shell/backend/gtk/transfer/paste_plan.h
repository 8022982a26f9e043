// What a paste from another program's clipboard needs from the shell, told
// from the MIME types the clipboard offers. The engine's own paste fills the
// page's event with "text/plain", "text/html" and "text/uri-list" only when
// they are offered under exactly those names, and never with an image.
#pragma once

#include <string>
#include <vector>

namespace shell::backend::gtk {

struct PastePlan {
  enum class Kind {
    // The engine's paste gives the page all there is.
    AsIs,
    // Only text under a charset ("text/plain;charset=utf-8", as xclip, xsel
    // and terminals offer it), which the engine pastes but does not list:
    // offer the same text under every text type before the engine pastes.
    OfferPlainText,
    // An image without rich text: the shell carries the paste itself, with
    // the image as a file of `image_type` (page_transfer.h).
    CarryImage,
  };
  Kind kind = Kind::AsIs;
  std::string image_type;   // for CarryImage: the one the clipboard offers, PNG first
  bool with_text = false;   // for CarryImage: text comes along as "text/plain"
};

PastePlan plan_paste(const std::vector<std::string>& mime_types);

// "text/plain", with or without a charset.
bool is_plain_text(const std::string& mime_type);

}  // namespace shell::backend::gtk
