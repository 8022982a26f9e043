// What a window opens at, from what the store remembered of it.
#include "window/window_memory.h"

#include <gtest/gtest.h>

namespace {

using shell::WindowConfig;
using shell::backend::gtk::fit_remembered;
using shell::backend::gtk::RememberedWindow;

WindowConfig declared() {
  WindowConfig config;
  config.label = "main";
  config.width = 1280;
  config.height = 860;
  config.min_width = 900;
  config.min_height = 600;
  config.center = true;
  return config;
}

TEST(WindowMemory, OpensAtWhatWasRememberedFittedToTheScreenAndTheMinimum) {
  struct Case {
    const char* name;
    RememberedWindow remembered;
    int screen_width, screen_height;
    double width, height;
    bool maximized, center;
  };
  const Case cases[] = {
      {"nothing stored: declared", {}, 1920, 1080, 1280, 860, false, true},
      {"as left", {1400, 900, false}, 1920, 1080, 1400, 900, false, true},
      {"maximized: not centred", {1400, 900, true}, 1920, 1080, 1400, 900, true, false},
      {"larger than the screen", {3000, 2000, false}, 1920, 1080, 1920, 1080, false, true},
      {"below the minimum", {300, 200, false}, 1920, 1080, 900, 600, false, true},
      {"the minimum wins over a small screen", {1400, 900, false}, 800, 500, 900, 600, false, true},
      {"the screen not known", {3000, 2000, false}, 0, 0, 3000, 2000, false, true},
      {"no maximized state: declared", {1400, 900, std::nullopt}, 1920, 1080, 1280, 860, false, true},
      {"no height: declared", {1400, std::nullopt, false}, 1920, 1080, 1280, 860, false, true},
      {"zero: declared", {0, 900, false}, 1920, 1080, 1280, 860, false, true},
      {"negative: declared", {1400, -900, false}, 1920, 1080, 1280, 860, false, true},
      {"beyond any screen: declared", {1 << 20, 900, false}, 1920, 1080, 1280, 860, false, true},
  };
  for (const auto& c : cases) {
    const auto opening = fit_remembered(declared(), c.remembered, c.screen_width, c.screen_height);
    EXPECT_EQ(opening.width, c.width) << c.name;
    EXPECT_EQ(opening.height, c.height) << c.name;
    EXPECT_EQ(opening.maximized, c.maximized) << c.name;
    EXPECT_EQ(opening.center, c.center) << c.name;
    EXPECT_EQ(opening.label, "main") << c.name;
  }
}

TEST(WindowMemory, AWindowThatCannotBeResizedOpensAsDeclared) {
  auto config = declared();
  config.resizable = false;
  const auto opening = fit_remembered(config, {1400, 900, true}, 1920, 1080);
  EXPECT_EQ(opening.width, 1280);
  EXPECT_EQ(opening.height, 860);
  EXPECT_FALSE(opening.maximized);
}

TEST(WindowMemory, ADeclarationWithoutCentringIsNotCentredWhenRestored) {
  auto config = declared();
  config.center = false;
  EXPECT_FALSE(fit_remembered(config, {1400, 900, false}, 1920, 1080).center);
}

}  // namespace
