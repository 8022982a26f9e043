// Build-time generator of the application context. Reads the configuration
// file and the frontend directory it names, and writes one C++ source file
// that compiles everything in: identity, windows, policy, bridge switch,
// permission grants, the window icon (decoded from the first image of the
// .ico file) and every frontend file, Brotli-compressed, with the policy
// source of each script (shell/content_policy.h, shared with the server).
//
// Usage: generate_context CONFIG.json OUT.cpp [DEPFILE]
#include <brotli/encode.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/content_policy.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "generate_context: " << message << '\n';
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string brotli(std::string_view content) {
  std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                             reinterpret_cast<const uint8_t*>(content.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    fail("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string content_type(const fs::path& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".png", "image/png"}, {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"}, {".jpg", "image/jpeg"}, {".webp", "image/webp"},
      {".woff2", "font/woff2"}, {".txt", "text/plain; charset=utf-8"},
  };
  auto it = types.find(path.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

// The first image of an .ico file, as RGBA pixels. Images stored as PNG only.
std::vector<uint8_t> first_ico_image(const std::string& ico, unsigned& width, unsigned& height) {
  auto u16 = [&](std::size_t at) { return unsigned(uint8_t(ico.at(at))) | unsigned(uint8_t(ico.at(at + 1))) << 8; };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (ico.size() < 22 || u16(0) != 0 || u16(2) != 1 || u16(4) == 0) fail("icon.ico is not an icon file");
  const std::size_t size = u32(6 + 8), offset = u32(6 + 12);
  if (offset + size > ico.size()) fail("icon.ico is truncated");
  const std::string image = ico.substr(offset, size);

  png_image decoded{};
  decoded.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&decoded, image.data(), image.size())) {
    fail("the first image of icon.ico is not a PNG");
  }
  decoded.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(decoded));
  if (!png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr)) fail("cannot decode icon.ico");
  width = decoded.width;
  height = decoded.height;
  return pixels;
}

// A C++ string literal for any bytes.
std::string literal(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += char(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

std::string byte_array(const std::string& name, std::string_view bytes) {
  std::ostringstream out;
  out << "const std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out << "\n ";
    out << ' ' << unsigned(uint8_t(bytes[i])) << ',';
  }
  out << "\n  0};\n";
  return out.str();
}

std::string boolean(bool value) { return value ? "true" : "false"; }

std::string optional_number(const json& window, const char* key) {
  return window.contains(key) && !window[key].is_null() ? std::to_string(window[key].get<double>())
                                                        : "std::nullopt";
}

// The window settings the GTK backend carries out, by their key in the
// configuration, with the WindowConfig member each one sets.
struct Flag {
  const char* key;
  const char* member;
};
constexpr Flag kWindowFlags[] = {
    {"center", "center"},           {"createAtStart", "create_at_start"}, {"visible", "visible"},
    {"focus", "focus"},             {"resizable", "resizable"},           {"closable", "closable"},
    {"decorations", "decorations"}, {"fullscreen", "fullscreen"},         {"maximized", "maximized"},
    {"privateBrowsing", "private_browsing"},
};
enum class Kind { text, number, optional_number };
struct Value {
  const char* key;
  Kind kind;
};
constexpr Value kWindowValues[] = {
    {"label", Kind::text},      {"startPage", Kind::text},          {"title", Kind::text},
    {"backgroundColor", Kind::text}, {"width", Kind::number},        {"height", Kind::number},
    {"minWidth", Kind::optional_number}, {"minHeight", Kind::optional_number},
};

bool has_kind(const json& value, Kind kind) {
  switch (kind) {
    case Kind::text:
      return value.is_string();
    case Kind::number:
      return value.is_number();
    case Kind::optional_number:
      return value.is_number() || value.is_null();
  }
  return false;
}

// Settings that GTK 4 cannot carry out with portable calls: accepted only at
// the value that asks for nothing, so that no declaration promises what the
// window does not do.
struct Unsupported {
  const char* key;
  json inert;
  const char* why;
};
const Unsupported kUnsupportedWindowSettings[] = {
    {"maxWidth", nullptr, "GTK 4 cannot cap a window's size"},
    {"maxHeight", nullptr, "GTK 4 cannot cap a window's size"},
    {"maximizable", true, "GTK 4 cannot take the maximize action away from a window"},
    {"minimizable", true, "GTK 4 cannot take the minimize action away from a window"},
    {"shadow", true, "GTK 4 leaves a window's shadow to the window manager"},
    {"transparent", false, "the GTK backend paints the window opaque"},
    {"alwaysOnTop", false, "GTK 4 has no portable call to keep a window above others"},
    {"alwaysOnBottom", false, "GTK 4 has no portable call to keep a window below others"},
    {"allWorkspaces", false, "GTK 4 has no portable call to show a window on every workspace"},
    {"skipTaskbar", false, "GTK 4 has no portable call to keep a window out of the taskbar"},
    {"contentProtected", false, "GTK 4 has no call to keep a window out of screen captures"},
};

// Every key of a window declaration is carried out or refused here, at build
// time, with the reason.
void check_window(const json& window) {
  if (!window.is_object() || !window.contains("label") || !window["label"].is_string()) {
    fail("every window declaration needs a \"label\"");
  }
  const std::string name = "window \"" + window["label"].get<std::string>() + "\"";
  for (const auto& [key, value] : window.items()) {
    const auto same_key = [&key](const auto& entry) { return key == entry.key; };
    if (std::any_of(std::begin(kWindowFlags), std::end(kWindowFlags), same_key)) {
      if (!value.is_boolean()) fail(name + ": \"" + key + "\" must be true or false");
      continue;
    }
    if (const auto* known = std::find_if(std::begin(kWindowValues), std::end(kWindowValues), same_key);
        known != std::end(kWindowValues)) {
      if (!has_kind(value, known->kind)) {
        fail(name + ": \"" + key + "\" must be " + (known->kind == Kind::text ? "a string" : "a number"));
      }
      continue;
    }
    const auto* unsupported =
        std::find_if(std::begin(kUnsupportedWindowSettings), std::end(kUnsupportedWindowSettings), same_key);
    if (unsupported == std::end(kUnsupportedWindowSettings)) {
      fail(name + ": \"" + key + "\" is not a window setting this shell knows");
    }
    if (value != unsupported->inert) {
      fail(name + ": \"" + key + "\": " + value.dump() + " cannot be carried out: " + unsupported->why +
           "; leave it out" + (unsupported->inert.is_null() ? "" : " or set it to " + unsupported->inert.dump()));
    }
  }
}

// The shell has no commands of its own for a grant to open: its default set
// core:default is empty, and the application's own commands are open to the
// built-in pages without a grant. So the generator admits that set alone, for
// local pages alone, and refuses anything that would look like more.
constexpr const char* kKnownPermissions[] = {"core:default"};
constexpr const char* kGrantKeys[] = {"$schema", "identifier", "description", "windows", "localOnly", "permissions"};

void check_grant(const json& grant, const std::string& file) {
  const std::string name = "the permission grant in " + file;
  if (!grant.is_object()) fail(name + " must be an object");
  if (grant.contains("remote")) {
    fail(name + " names remote addresses (\"remote\"), but remote pages get nothing from this shell");
  }
  for (const auto& [key, value] : grant.items()) {
    if (std::none_of(std::begin(kGrantKeys), std::end(kGrantKeys), [&](const char* k) { return key == k; })) {
      fail(name + ": \"" + key + "\" is not a setting of a permission grant");
    }
  }
  if (grant.contains("localOnly") && grant["localOnly"] != true) {
    fail(name + " is not for local pages only (\"localOnly\"), but remote pages get nothing from this shell");
  }
  for (const auto& permission : grant.value("permissions", json::array())) {
    const bool known = permission.is_string() &&
                       std::any_of(std::begin(kKnownPermissions), std::end(kKnownPermissions),
                                   [&](const char* p) { return permission.get<std::string>() == p; });
    if (!known) {
      fail(name + ": " + permission.dump() +
           " is not a permission of this shell, which has no commands of its own and knows core:default only");
    }
  }
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc < 3) fail("usage: generate_context CONFIG.json OUT.cpp [DEPFILE]");
  const fs::path config_path = fs::absolute(argv[1]);
  const fs::path config_dir = config_path.parent_path();
  const json config = json::parse(read_file(config_path));
  std::vector<fs::path> inputs = {config_path};

  // Frontend files, keyed by their path below the frontend directory.
  const fs::path frontend = fs::weakly_canonical(config_dir / config.at("frontendDir").get<std::string>());
  if (!fs::is_directory(frontend)) fail("the frontend directory " + frontend.string() + " does not exist");
  std::map<std::string, fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(frontend)) {
    if (!entry.is_regular_file()) continue;
    files["/" + fs::relative(entry.path(), frontend).generic_string()] = entry.path();
  }

  std::ostringstream out;
  out << "// Generated from " << config_path.filename().string() << " by generate_context. Do not edit.\n"
      << "#include <cstdint>\n#include <optional>\n\n#include \"shell/app_context.h\"\n\nnamespace {\n\n";

  std::vector<std::string> script_hashes;
  std::ostringstream table;
  int index = 0;
  for (const auto& [key, path] : files) {  // std::map keeps the keys sorted
    inputs.push_back(path);
    std::string content = read_file(path);
    const std::string type = content_type(path);
    if (type.starts_with("text/html")) {
      auto page = shell::prepare_page(std::move(content));
      if (!page) fail(key + ": " + page.error().message);
      content = std::move(page.value().html);
      for (auto& source : page.value().inline_script_sources) script_hashes.push_back(std::move(source));
    }
    if (type.starts_with("text/javascript")) script_hashes.push_back(shell::script_source(content));
    const std::string name = "asset_" + std::to_string(index++);
    out << byte_array(name, brotli(content));
    table << "    {" << literal(key) << ", " << literal(type) << ", {" << name << ", sizeof " << name
          << " - 1}, " << content.size() << "},\n";
  }
  out << "\nconst shell::Asset kAssets[] = {\n" << table.str() << "};\n\n";

  // The window icon: the first image of the .ico among the icons.
  std::string icon_pixels;
  unsigned icon_width = 0, icon_height = 0;
  for (const auto& icon : config.value("icons", json::array())) {
    const fs::path path = config_dir / icon.get<std::string>();
    if (path.extension() != ".ico") continue;
    inputs.push_back(path);
    auto pixels = first_ico_image(read_file(path), icon_width, icon_height);
    icon_pixels.assign(pixels.begin(), pixels.end());
    break;
  }
  out << byte_array("kWindowIcon", icon_pixels) << "\n}  // namespace\n\n";

  out << "shell::Result<shell::Context> shell::app_context() {\n"
      << "  shell::Context context;\n"
      << "  auto version = shell::parse_version(" << literal(config.at("version").get<std::string>()) << ");\n"
      << "  if (!version) return version.error();\n"
      << "  context.package = {" << literal(config.at("productName").get<std::string>()) << ", version.value(), "
      << literal(config.at("identifier").get<std::string>()) << ", "
      << literal(config.at("package").at("name").get<std::string>()) << ", "
      << literal(config.at("package").value("description", "")) << ", {";
  for (const auto& author : config.at("package").value("authors", json::array())) {
    out << literal(author.get<std::string>()) << ", ";
  }
  out << "}};\n";

  for (const auto& w : config.at("windows")) {
    check_window(w);
    out << "  {\n    shell::WindowConfig w;\n"
        << "    w.label = " << literal(w.at("label").get<std::string>()) << ";\n"
        << "    w.start_page = " << literal(w.value("startPage", "index.html")) << ";\n"
        << "    w.title = " << literal(w.value("title", "")) << ";\n"
        << "    w.background_color = " << literal(w.value("backgroundColor", "")) << ";\n"
        << "    w.width = " << w.value("width", 800.0) << ";\n"
        << "    w.height = " << w.value("height", 600.0) << ";\n"
        << "    w.min_width = " << optional_number(w, "minWidth") << ";\n"
        << "    w.min_height = " << optional_number(w, "minHeight") << ";\n";
    for (const auto& [key, member] : kWindowFlags) {
      if (w.contains(key)) out << "    w." << member << " = " << boolean(w[key].get<bool>()) << ";\n";
    }
    out << "    context.windows.push_back(std::move(w));\n  }\n";
  }

  const json security = config.value("security", json::object());
  out << "  context.csp = " << literal(security.value("csp", "")) << ";\n"
      << "  context.global_bridge = " << boolean(security.value("globalBridge", false)) << ";\n";
  for (const auto& hash : script_hashes) out << "  context.script_hashes.push_back(" << literal(hash) << ");\n";

  // The grants are checked and compiled in, and nothing reads them at run
  // time: the shell has no commands of its own (see check_grant).
  for (const auto& file : config.value("permissionFiles", json::array())) {
    const fs::path path = config_dir / file.get<std::string>();
    inputs.push_back(path);
    const json grant = json::parse(read_file(path));
    check_grant(grant, file.get<std::string>());
    out << "  {\n    shell::PermissionGrant grant;\n"
        << "    grant.identifier = " << literal(grant.at("identifier").get<std::string>()) << ";\n"
        << "    grant.local_only = " << boolean(grant.value("localOnly", true)) << ";\n";
    for (const auto& pattern : grant.at("windows")) {
      out << "    if (!shell::is_window_pattern(" << literal(pattern.get<std::string>())
          << ")) return shell::Error{\"invalid window pattern in the permission grant\"};\n"
          << "    grant.window_patterns.push_back(" << literal(pattern.get<std::string>()) << ");\n";
    }
    for (const auto& permission : grant.value("permissions", json::array())) {
      out << "    grant.permissions.push_back(" << literal(permission.get<std::string>()) << ");\n";
    }
    out << "    context.grants.push_back(std::move(grant));\n  }\n";
  }

  out << "  context.window_icon = {" << icon_width << ", " << icon_height << ", {kWindowIcon, sizeof kWindowIcon - 1}};\n"
      << "  context.assets = kAssets;\n"
      << "  return context;\n}\n";

  const std::string text = out.str();
  // Leave an unchanged file alone so that nothing recompiles for nothing.
  if (!fs::exists(argv[2]) || read_file(argv[2]) != text) std::ofstream(argv[2], std::ios::binary) << text;
  if (argc > 3) {
    std::ofstream deps(argv[3]);
    deps << argv[2] << ":";
    for (const auto& input : inputs) deps << " \\\n  " << input.string();
    deps << '\n';
  }
  return 0;
} catch (const std::exception& error) {
  fail(error.what());
}
