/*
 * Serves the built-in frontend files from a table of Brotli-compressed assets and answers each
 * path with a status, a content type, a policy and a body. A lookup resolves the path, and the
 * body is decompressed to its recorded size. An HTML page also gets its style-nonce placeholder
 * filled, plus a content policy built from the configured policy, the script hashes and that same
 * nonce. The one-argument serve draws a fresh random nonce only when the path is a page, so each
 * page response carries a nonce of its own.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "base64.h"
#include "csprng.h"
#include "shell/fatal.h"

namespace shell {
namespace {

bool is_page(const Asset& asset) { return asset.content_type.starts_with("text/html"); }

// The asset at `path` ("/" is "/index.html"), or nothing.
const Asset* find_asset(std::span<const Asset> assets, std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  // lower_bound needs the table sorted by key. A hit still has to match exactly, so "/a" against a
  // table holding "/a.js" gives nullptr.
  const auto it = std::lower_bound(assets.begin(), assets.end(), path,
                                   [](const Asset& a, std::string_view key) { return a.key < key; });
  return it == assets.end() || it->key != path ? nullptr : &*it;
}

// The 16 random bytes encode to a 24-character Base64 nonce, ending in "==".
std::string fresh_nonce() {
  std::array<std::uint8_t, 16> bytes;
  detail::random_bytes(bytes.data(), bytes.size());
  return detail::base64(bytes.data(), bytes.size());
}

}  // namespace

AssetServer::AssetServer(std::span<const Asset> assets, std::string csp,
                         std::vector<std::string> script_hashes)
    : assets_(assets), csp_(std::move(csp)), script_hashes_(std::move(script_hashes)) {}

std::string AssetServer::policy_with(std::string_view style_nonce) const {
  return page_policy(csp_, script_hashes_, style_nonce);
}

AssetResponse AssetServer::serve(std::string_view path) const {
  const Asset* asset = find_asset(assets_, path);
  return serve(path, asset && is_page(*asset) ? fresh_nonce() : std::string());
}

AssetResponse AssetServer::serve(std::string_view path, std::string_view style_nonce) const {
  const Asset* asset = find_asset(assets_, path);
  if (asset == nullptr) {
    return {404, "text/plain; charset=utf-8", "", {'n', 'o', 't', ' ', 'f', 'o', 'u', 'n', 'd'}};
  }
  AssetResponse response{200, std::string(asset->content_type), "", decompress(*asset)};
  if (is_page(*asset)) {
    std::string page(response.body.begin(), response.body.end());
    fill_style_nonce(page, style_nonce);
    response.body.assign(page.begin(), page.end());
    response.csp = policy_with(style_nonce);
  }
  return response;
}

std::vector<std::uint8_t> decompress(const Asset& asset) {
  if (asset.size == 0) return {};
  std::vector<std::uint8_t> out(asset.size);
  std::size_t decoded_size = out.size();
  const auto result = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &decoded_size,
                                              out.data());
  // The output buffer holds exactly the recorded size, so decoding fails if the stream yields more
  // than that. If it yields fewer, the size check catches it. Either case ends the process.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.size) {
    fatal("a built-in asset is corrupt");
  }
  return out;
}

}  // namespace shell
