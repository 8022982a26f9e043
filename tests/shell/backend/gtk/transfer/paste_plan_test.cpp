#include "transfer/paste_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::backend::gtk::PastePlan;
using shell::backend::gtk::plan_paste;
using Kind = PastePlan::Kind;

TEST(PastePlan, FollowsWhatTheEngineCannotGiveThePage) {
  struct Case {
    const char* what;
    std::vector<std::string> offered;
    Kind kind;
    std::string image_type;
    bool with_text;
  };
  const Case cases[] = {
      {"nothing", {}, Kind::AsIs, "", false},
      {"text under its plain name too", {"text/plain;charset=utf-8", "text/plain"}, Kind::AsIs, "", false},
      {"text only under a charset (xclip, terminals)", {"text/plain;charset=utf-8"}, Kind::OfferPlainText, "", false},
      {"text under two charsets", {"text/plain;charset=utf-8", "text/plain;charset=iso-8859-1"},
       Kind::OfferPlainText, "", false},
      {"charset text with a format of the program's own", {"text/plain;charset=utf-8", "application/x-own"},
       Kind::AsIs, "", false},
      {"rich text", {"text/html", "text/plain;charset=utf-8"}, Kind::AsIs, "", false},
      {"a PNG (a screenshot tool)", {"image/png"}, Kind::CarryImage, "image/png", false},
      {"PNG first among images", {"image/bmp", "image/jpeg", "image/png"}, Kind::CarryImage, "image/png", false},
      {"a JPEG alone", {"image/jpeg"}, Kind::CarryImage, "image/jpeg", false},
      {"an image with text", {"image/png", "text/plain;charset=utf-8"}, Kind::CarryImage, "image/png", true},
      {"an image in rich text stays in the HTML", {"text/html", "image/png"}, Kind::AsIs, "", false},
      {"an image the page cannot show", {"image/x-xcf"}, Kind::AsIs, "", false},
      {"files", {"text/uri-list", "x-special/gnome-copied-files"}, Kind::AsIs, "", false},
  };
  for (const Case& c : cases) {
    const PastePlan plan = plan_paste(c.offered);
    EXPECT_EQ(plan.kind, c.kind) << c.what;
    EXPECT_EQ(plan.image_type, c.image_type) << c.what;
    EXPECT_EQ(plan.with_text, c.with_text) << c.what;
  }
}

}  // namespace
