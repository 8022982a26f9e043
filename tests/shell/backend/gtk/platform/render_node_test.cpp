#include "platform/render_node.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(RenderNode, OnlyARenderNodeCountsAsAGpu) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;  // {"-"}: no folder at all
    bool gpu;
  };
  const Case cases[] = {
      {"no DRM folder (a virtual machine, a container)", {"-"}, false},
      {"an empty DRM folder", {}, false},
      {"a display card without a render node", {"card0"}, false},
      {"a render node", {"card0", "renderD128"}, true},
  };
  const fs::path root = fs::temp_directory_path() / ("render-node-test-" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    fs::remove_all(root);
    if (c.entries != std::vector<std::string>{"-"}) {
      fs::create_directories(root);
      for (const std::string& name : c.entries) std::ofstream(root / name) << "";
    }
    EXPECT_EQ(shell::backend::gtk::has_gpu_render_node(root.c_str()), c.gpu) << c.what;
  }
  fs::remove_all(root);
}

// Each case on a display connection of its own, which names no renderer yet.
TEST(RenderNode, WindowsDrawnWithoutGlUnlessTheUserNamedARenderer) {
  if (g_getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  struct Case {
    const char* what;
    const char* variable;  // GSK_RENDERER, or none
    bool cairo;
  };
  const Case cases[] = {
      {"no renderer named: GTK's Cairo renderer", nullptr, true},
      {"the user's GSK_RENDERER is left to GTK", "gl", false},
  };
  for (const Case& c : cases) {
    if (c.variable) setenv("GSK_RENDERER", c.variable, 1);
    GdkDisplay* display = gdk_display_open(nullptr);
    ASSERT_NE(display, nullptr);
    shell::backend::gtk::draw_windows_without_gl(display);
    EXPECT_EQ(g_object_get_data(G_OBJECT(display), "gsk-renderer") != nullptr, c.cairo) << c.what;
    if (c.cairo) {
      // The renderer GTK makes for a window's surface on that display.
      GdkSurface* surface = gdk_surface_new_toplevel(display);
      GskRenderer* renderer = gsk_renderer_new_for_surface(surface);
      EXPECT_TRUE(GSK_IS_CAIRO_RENDERER(renderer)) << c.what;
      if (renderer) {
        gsk_renderer_unrealize(renderer);
        g_object_unref(renderer);
      }
      gdk_surface_destroy(surface);
    }
    gdk_display_close(display);
    unsetenv("GSK_RENDERER");
  }
}

}  // namespace
