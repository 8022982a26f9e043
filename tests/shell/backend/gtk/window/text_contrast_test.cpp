// Contrast as the readability rules measure it, and the readable colours
// the bars take from the light and the dark theme.
#include "window/text_contrast.h"

#include <gtest/gtest.h>

namespace {

using shell::backend::gtk::contrast_ratio;
using shell::backend::gtk::kReadableContrast;
using shell::backend::gtk::mix;
using shell::backend::gtk::readable_colour;
using shell::backend::gtk::Rgb;

Rgb hex(unsigned value) {
  return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

TEST(TextContrast, RatiosAreTheUsualOnes) {
  EXPECT_NEAR(contrast_ratio(hex(0x000000), hex(0xFFFFFF)), 21.0, 1e-9);
  EXPECT_NEAR(contrast_ratio(hex(0xFFFFFF), hex(0x000000)), 21.0, 1e-9);
  EXPECT_NEAR(contrast_ratio(hex(0x777777), hex(0x777777)), 1.0, 1e-9);
  // The theme's text on the window's near-black, as the bars were drawn.
  EXPECT_NEAR(contrast_ratio(hex(0x2E3436), hex(0x0A0A0A)), 1.6, 0.05);
  EXPECT_NEAR(contrast_ratio(hex(0x767676), hex(0xFFFFFF)), 4.54, 0.01);
}

TEST(TextContrast, AReadableColourKeepsAsMuchOfTheWantedOneAsItCan) {
  struct Case {
    const char* name;
    unsigned wanted, text, background;
    bool kept;  // the wanted colour reads as it is
  };
  const Case cases[] = {
      {"the light theme's error text", 0xCC0000, 0x2E3436, 0xF6F5F4, true},
      {"the dark theme's error text", 0xCC0000, 0xEEEEEC, 0x353535, false},
      {"the light theme's dim text", 0x9A9C9C, 0x2E3436, 0xF6F5F4, false},
      {"the dark theme's dim text", 0x9D9D9C, 0xEEEEEC, 0x353535, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Rgb wanted = hex(c.wanted), background = hex(c.background);
    const Rgb got = readable_colour(wanted, hex(c.text), background);
    EXPECT_GE(contrast_ratio(got, background), kReadableContrast);
    if (c.kept) {
      EXPECT_DOUBLE_EQ(got.red, wanted.red);
      EXPECT_DOUBLE_EQ(got.green, wanted.green);
    } else {
      // Only just past the line, not all the way to the text colour.
      EXPECT_LT(contrast_ratio(got, background), kReadableContrast + 0.3);
    }
  }
}

TEST(TextContrast, TextThatCannotReadComesBackAsTheTextColour) {
  const Rgb got = readable_colour(hex(0x808080), hex(0x909090), hex(0x888888));
  EXPECT_DOUBLE_EQ(got.red, hex(0x909090).red);
  EXPECT_DOUBLE_EQ(mix(hex(0x000000), hex(0xFFFFFF), 0.5).green, 0.5);
}

}  // namespace
