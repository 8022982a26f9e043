#include "platform/desktop_style.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using shell::backend::gtk::color_scheme_in;
using shell::backend::gtk::prefers_dark_for;

TEST(DesktopStyle, FindsTheColorSchemeUnderThePortalsWrappings) {
  struct Case {
    const char* what;
    const char* text;  // GVariant text format
    std::optional<std::uint32_t> scheme;
  };
  const Case cases[] = {
      {"Read's answer, wrapped twice", "<<uint32 1>>", 1},
      {"SettingChanged's value, wrapped once", "<uint32 2>", 2},
      {"bare", "uint32 0", 0},
      {"a signed number is another type", "<<int32 1>>", std::nullopt},
      {"a text", "<<'prefer-dark'>>", std::nullopt},
  };
  for (const Case& c : cases) {
    GVariant* value = g_variant_ref_sink(g_variant_parse(nullptr, c.text, nullptr, nullptr, nullptr));
    ASSERT_NE(value, nullptr) << c.what;
    EXPECT_EQ(color_scheme_in(value), c.scheme) << c.what;
    g_variant_unref(value);
  }
}

TEST(DesktopStyle, DarkForPreferDarkLightForPreferLightGtksOwnForNoPreference) {
  struct Case {
    std::uint32_t scheme;
    bool gtk_own;
    std::optional<bool> dark;
  };
  const Case cases[] = {
      {1, false, true}, {1, true, true},  {2, false, false}, {2, true, false},
      {0, false, false}, {0, true, true}, {3, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prefers_dark_for(c.scheme, c.gtk_own), c.dark) << "scheme " << c.scheme << ", GTK's own " << c.gtk_own;
  }
}

}  // namespace
