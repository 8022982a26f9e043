// The application context: everything the build-time generator compiles into
// the program from the configuration file and the frontend directory. Nothing
// of it is read from disk at run time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Version {
  unsigned major = 0, minor = 0, patch = 0;
};

struct PackageInfo {
  std::string product_name;
  Version version;
  std::string identifier;  // reverse-domain; names the per-user data folders
  std::string name;
  std::string description;
  std::vector<std::string> authors;
};

struct WindowConfig {
  std::string label;
  std::string start_page;  // a key of the built-in assets, without the "/"
  std::string title;
  double width = 800, height = 600;  // inner size in logical pixels
  std::optional<double> min_width, min_height, max_width, max_height;
  bool center = false;
  bool create_at_start = true;
  bool visible = true, focus = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, shadow = true;
  bool fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false;
  bool all_workspaces = false, skip_taskbar = false, content_protected = false;
  bool private_browsing = false;
  // "#rrggbb" drawn until the page paints, so that a dark page does not
  // flash the toolkit's light default first; empty keeps that default.
  std::string background_color;
};

// One built-in file, stored Brotli-compressed.
struct Asset {
  std::string_view key;           // "/index.html"
  std::string_view content_type;  // "text/html; charset=utf-8"
  std::span<const std::uint8_t> brotli;
  std::size_t size = 0;  // decompressed size
};

// Who may call the shell's own commands. Application commands are not part
// of it: they are open to the built-in pages and closed to remote ones.
struct PermissionGrant {
  std::string identifier;
  std::vector<std::string> window_patterns;  // labels; "*" matches any
  bool local_only = true;
  std::vector<std::string> permissions;
};

struct Icon {
  unsigned width = 0, height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes
};

struct Context {
  PackageInfo package;
  std::vector<WindowConfig> windows;
  std::string csp;                         // as configured
  std::vector<std::string> script_hashes;  // "'sha256-…'" for every script asset
  bool global_bridge = false;              // inject the bridge object into pages
  std::vector<PermissionGrant> grants;
  Icon window_icon;
  std::span<const Asset> assets;  // sorted by key
};

}  // namespace shell
