#include "platform/render_node.h"

#include <gtest/gtest.h>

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

}  // namespace
