#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "base64.h"
#include "csprng.h"
#include "shell/fatal.h"

namespace shell {
namespace {

struct Directive {
  std::string name;
  std::string sources;
};

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  while (!policy.empty()) {
    const auto end = policy.find(';');
    const auto item = trim(policy.substr(0, end));
    policy = end == std::string_view::npos ? std::string_view{} : policy.substr(end + 1);
    if (item.empty()) continue;
    const auto space = item.find(' ');
    directives.push_back({std::string(item.substr(0, space)),
                          space == std::string_view::npos ? "" : std::string(trim(item.substr(space)))});
  }
  return directives;
}

// Adds `sources` to directive `name`; a directive that is not written starts
// from default-src, as the browser would have fallen back to it.
void add_sources(std::vector<Directive>& directives, const std::string& name,
                 const std::vector<std::string>& sources) {
  if (sources.empty()) return;
  auto it = std::find_if(directives.begin(), directives.end(),
                         [&](const Directive& d) { return d.name == name; });
  if (it == directives.end()) {
    auto fallback = std::find_if(directives.begin(), directives.end(),
                                 [](const Directive& d) { return d.name == "default-src"; });
    directives.push_back({name, fallback == directives.end() ? "" : fallback->sources});
    it = directives.end() - 1;
  }
  for (const auto& source : sources) {
    if (!it->sources.empty()) it->sources += ' ';
    it->sources += source;
  }
}

bool is_page(const Asset& asset) { return asset.content_type.starts_with("text/html"); }

std::string fresh_nonce() {
  std::array<std::uint8_t, 16> bytes;
  detail::random_bytes(bytes.data(), bytes.size());
  return detail::base64(bytes.data(), bytes.size());
}

void replace_all(std::vector<std::uint8_t>& body, std::string_view from, std::string_view to) {
  std::string text(body.begin(), body.end());
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  body.assign(text.begin(), text.end());
}

}  // namespace

AssetServer::AssetServer(std::span<const Asset> assets, std::string csp,
                         std::vector<std::string> script_hashes)
    : assets_(assets), csp_(std::move(csp)), script_hashes_(std::move(script_hashes)) {}

std::string AssetServer::policy_with(std::string_view style_nonce) const {
  auto directives = parse_policy(csp_);
  add_sources(directives, "script-src", script_hashes_);
  if (!style_nonce.empty()) {
    add_sources(directives, "style-src", {"'nonce-" + std::string(style_nonce) + "'"});
  }
  std::string policy;
  for (const auto& d : directives) {
    if (!policy.empty()) policy += "; ";
    policy += d.name;
    if (!d.sources.empty()) policy += ' ' + d.sources;
  }
  return policy;
}

AssetResponse AssetServer::serve(std::string_view path) const {
  if (path.empty() || path == "/") path = "/index.html";
  const auto it = std::lower_bound(assets_.begin(), assets_.end(), path,
                                   [](const Asset& a, std::string_view key) { return a.key < key; });
  if (it == assets_.end() || it->key != path) {
    return {404, "text/plain; charset=utf-8", "", {'n', 'o', 't', ' ', 'f', 'o', 'u', 'n', 'd'}};
  }
  AssetResponse response{200, std::string(it->content_type), "", decompress(*it)};
  if (is_page(*it)) {
    const auto nonce = fresh_nonce();
    // Only in the attribute form, so that a script that happens to contain
    // the placeholder's text keeps the bytes its hash was taken of.
    replace_all(response.body, "nonce=\"" + std::string(kStyleNoncePlaceholder) + "\"", "nonce=\"" + nonce + "\"");
    response.csp = policy_with(nonce);
  }
  return response;
}

std::vector<std::uint8_t> decompress(const Asset& asset) {
  if (asset.size == 0) return {};
  std::vector<std::uint8_t> out(asset.size);
  std::size_t decoded_size = out.size();
  const auto result = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &decoded_size,
                                              out.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.size) {
    fatal("a built-in asset is corrupt");
  }
  return out;
}

}  // namespace shell
