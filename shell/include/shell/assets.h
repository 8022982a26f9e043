// Serving the built-in assets. Pure: knows nothing of the web engine, and
// never touches the file system, so no request can reach a file outside the
// compiled-in table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/content_policy.h"
#include "shell/context.h"

namespace shell {

struct AssetResponse {
  int status = 200;  // 200, or 404 for a path not in the table
  std::string content_type;
  std::string csp;  // the policy to send with the page; empty for non-pages
  std::vector<std::uint8_t> body;
};

class AssetServer {
 public:
  // `assets` must be sorted by key and outlive the server.
  AssetServer(std::span<const Asset> assets, std::string csp,
              std::vector<std::string> script_hashes);

  // `path` is the path part of a request ("/index.html"); a query or
  // fragment must already be stripped. "/" serves "/index.html". Every HTML
  // page gets a fresh nonce from the system's CSPRNG on its style elements
  // and in the policy's style sources. Thread-safe.
  AssetResponse serve(std::string_view path) const;

  // The same with `style_nonce` in place of a fresh one, for tools that need
  // a page's bytes fixed; the program itself always draws a fresh nonce.
  AssetResponse serve(std::string_view path, std::string_view style_nonce) const;

  // The configured policy with the script hashes added to the script
  // sources and `style_nonce` (when not empty) to the style sources
  // (page_policy in content_policy.h).
  std::string policy_with(std::string_view style_nonce) const;

 private:
  std::span<const Asset> assets_;
  std::string csp_;
  std::vector<std::string> script_hashes_;
};

// The decompressed bytes of one asset. Fatal if the compiled-in data is
// corrupt, since that means the build is broken.
std::vector<std::uint8_t> decompress(const Asset& asset);

}  // namespace shell
