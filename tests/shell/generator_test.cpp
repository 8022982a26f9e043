// The context generator run on small configurations: each window setting is
// either carried out (it reaches the generated context) or refused at build
// time with a message, and the permission grant admits the shell's default
// set for local pages alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* kLocalGrant =
    R"({"identifier": "main-window", "windows": ["main"], "localOnly": true, "permissions": ["core:default"]})";

struct Case {
  const char* name;
  const char* window_settings;  // added to a minimal window declaration
  const char* grant;
  const char* refusal;         // a part of the message; empty when the build goes through
  const char* generated = "";  // on success, a line the context must hold
};

const Case kCases[] = {
    // Carried out by the GTK backend, at any value.
    {"plain", "", kLocalGrant, ""},
    {"fullscreen", R"("fullscreen": true)", kLocalGrant, "", "w.fullscreen = true;"},
    {"maximized", R"("maximized": true)", kLocalGrant, "", "w.maximized = true;"},
    {"no_decorations", R"("decorations": false)", kLocalGrant, "", "w.decorations = false;"},
    {"not_resizable", R"("resizable": false)", kLocalGrant, "", "w.resizable = false;"},
    {"not_closable", R"("closable": false)", kLocalGrant, "", "w.closable = false;"},
    {"shown_without_focus", R"("focus": false)", kLocalGrant, "", "w.focus = false;"},
    {"hidden", R"("visible": false)", kLocalGrant, "", "w.visible = false;"},
    {"not_at_start", R"("createAtStart": false)", kLocalGrant, "", "w.create_at_start = false;"},
    {"centred", R"("center": true)", kLocalGrant, "", "w.center = true;"},
    {"private", R"("privateBrowsing": true)", kLocalGrant, "", "w.private_browsing = true;"},
    {"minimum_size", R"("minWidth": 320, "minHeight": null)", kLocalGrant, "", "w.min_width = 320"},
    // What GTK 4 cannot do is accepted only at the value that asks nothing.
    {"inert_values_of_the_rest",
     R"("maxWidth": null, "maxHeight": null, "maximizable": true, "minimizable": true, "shadow": true,
        "transparent": false, "alwaysOnTop": false, "alwaysOnBottom": false, "allWorkspaces": false,
        "skipTaskbar": false, "contentProtected": false)",
     kLocalGrant, ""},
    {"max_width", R"("maxWidth": 1000)", kLocalGrant, R"("maxWidth": 1000 cannot be carried out)"},
    {"max_height", R"("maxHeight": 700)", kLocalGrant, R"("maxHeight": 700 cannot be carried out)"},
    {"not_maximizable", R"("maximizable": false)", kLocalGrant,
     R"("maximizable": false cannot be carried out: GTK 4 cannot take the maximize action away)"},
    {"not_minimizable", R"("minimizable": false)", kLocalGrant, R"("minimizable": false cannot be carried out)"},
    {"no_shadow", R"("shadow": false)", kLocalGrant, R"("shadow": false cannot be carried out)"},
    {"transparent", R"("transparent": true)", kLocalGrant, R"("transparent": true cannot be carried out)"},
    {"always_on_top", R"("alwaysOnTop": true)", kLocalGrant,
     R"(window "main": "alwaysOnTop": true cannot be carried out: GTK 4 has no portable call to keep a window )"
     R"(above others; leave it out or set it to false)"},
    {"always_on_bottom", R"("alwaysOnBottom": true)", kLocalGrant, R"("alwaysOnBottom": true cannot be)"},
    {"all_workspaces", R"("allWorkspaces": true)", kLocalGrant, R"("allWorkspaces": true cannot be)"},
    {"skip_taskbar", R"("skipTaskbar": true)", kLocalGrant, R"("skipTaskbar": true cannot be)"},
    {"content_protected", R"("contentProtected": true)", kLocalGrant, R"("contentProtected": true cannot be)"},
    {"unknown_setting", R"("userAgent": "x")", kLocalGrant, R"("userAgent" is not a window setting this shell knows)"},
    {"flag_not_boolean", R"("resizable": "yes")", kLocalGrant, R"("resizable" must be true or false)"},
    {"size_not_number", R"("minWidth": "900")", kLocalGrant, R"("minWidth" must be a number)"},
    // The grant: the shell's default set for local pages, and nothing more.
    {"grant_without_permissions", "", R"({"identifier": "g", "windows": ["main"], "permissions": []})", ""},
    {"grant_of_another_permission", "",
     R"({"identifier": "g", "windows": ["main"], "permissions": ["core:default", "fs:default"]})",
     R"("fs:default" is not a permission of this shell, which has no commands of its own)"},
    {"grant_of_a_permission_object", "",
     R"({"identifier": "g", "windows": ["main"], "permissions": [{"identifier": "core:default"}]})",
     "is not a permission of this shell"},
    {"grant_to_a_remote_address", "",
     R"({"identifier": "g", "windows": ["main"], "remote": {"urls": ["https://example.com/*"]},
        "permissions": ["core:default"]})",
     R"(names remote addresses ("remote"), but remote pages get nothing from this shell)"},
    {"grant_beyond_local_pages", "",
     R"({"identifier": "g", "windows": ["main"], "localOnly": false, "permissions": ["core:default"]})",
     R"(is not for local pages only ("localOnly"))"},
    {"grant_with_an_unknown_setting", "",
     R"({"identifier": "g", "windows": ["main"], "platforms": ["linux"], "permissions": []})",
     R"("platforms" is not a setting of a permission grant)"},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Outcome {
  int status = -1;
  std::string output;  // standard output and error
};

Outcome generate(const fs::path& dir, const Case& c) {
  fs::create_directories(dir / "frontend");
  write(dir / "frontend" / "index.html", "<!doctype html><title>t</title>\n");
  write(dir / "grant.json", c.grant);
  const std::string settings = *c.window_settings ? std::string(", ") + c.window_settings : "";
  write(dir / "config.json",
        R"({"productName": "T", "version": "1.0.0", "identifier": "org.example.t", "package": {"name": "t"},
            "frontendDir": "frontend", "permissionFiles": ["grant.json"],
            "windows": [{"label": "main", "startPage": "index.html", "title": "T", "width": 640, "height": 480)" +
            settings + "}]}");
  const std::string command =
      std::string(GENERATOR) + " " + (dir / "config.json").string() + " " + (dir / "out.cpp").string() + " 2>&1";
  Outcome run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class Generator : public testing::TestWithParam<Case> {};

TEST_P(Generator, CarriesOutOrRefuses) {
  const Case& c = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("shell-generator-" + std::to_string(getpid()) + "-" + c.name);
  fs::remove_all(dir);
  const Outcome run = generate(dir, c);
  if (*c.refusal == '\0') {
    EXPECT_EQ(run.status, 0) << run.output;
    if (*c.generated) {
      EXPECT_NE(read(dir / "out.cpp").find(c.generated), std::string::npos) << c.generated;
    }
  } else {
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.refusal), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir / "out.cpp")) << "a refused configuration left a context behind";
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Table, Generator, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
