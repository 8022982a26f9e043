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

// A declared window: every setting here is carried out by the backend. The
// generator refuses, at build time, a configuration that asks for what the
// backend cannot do (a maximum size, staying on top, a window left out of
// the taskbar, …), so nothing is declared that the window does not do.
struct WindowConfig {
  std::string label;
  std::string start_page;  // a key of the built-in assets, without the "/"
  std::string title;
  double width = 800, height = 600;  // inner size in logical pixels
  std::optional<double> min_width, min_height;
  bool center = false;  // on X11; elsewhere the compositor places windows
  bool create_at_start = true;
  bool visible = true;
  bool focus = true;  // asks for the focus when shown
  bool resizable = true, closable = true, decorations = true;
  bool fullscreen = false, maximized = false;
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

// Who may call the shell's own commands. The shell has none here, so nothing
// at run time consults a grant: the generator admits only the shell's
// default set, core:default, for the local pages, and refuses any other
// permission or a remote address at build time. Application commands are
// not part of it: they are open to the local pages and closed to remote
// ones.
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
