/*
 * Builds content security policies and prepares HTML pages so that their inline styles and scripts
 * pass them. prepare_page gives each <style> without a nonce a placeholder nonce and records a
 * SHA-256 policy source for each inline script. fill_style_nonce later swaps the placeholder for a
 * real nonce. page_policy merges the script sources and that nonce into a configured policy.
 */
#include "shell/content_policy.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "base64.h"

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

// Splits on ';' and separates name from sources at the first space. For example, "default-src
// 'self'; ;img-src" gives {default-src, 'self'} and {img-src, ""}, and the empty item is dropped.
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

// A missing directive is created holding a copy of default-src's sources, because once script-src
// exists it replaces default-src for scripts. For example, "default-src 'self'" plus one hash
// gives "script-src 'self' 'sha256-...'".
void add_sources(std::vector<Directive>& directives, const std::string& name, const std::vector<std::string>& sources) {
  if (sources.empty()) return;
  auto it = std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == name; });
  if (it == directives.end()) {
    auto fallback =
        std::find_if(directives.begin(), directives.end(), [](const Directive& d) { return d.name == "default-src"; });
    directives.push_back({name, fallback == directives.end() ? "" : fallback->sources});
    it = directives.end() - 1;
  }
  for (const auto& source : sources) {
    if (!it->sources.empty()) it->sources += ' ';
    it->sources += source;
  }
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string nonce_attribute(std::string_view nonce) { return "nonce=\"" + std::string(nonce) + "\""; }

}  // namespace

std::string script_source(std::string_view script) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()), static_cast<gssize>(script.size()));
  std::uint8_t digest[32];
  gsize size = sizeof digest;
  g_checksum_get_digest(checksum, digest, &size);
  g_checksum_free(checksum);
  return "'sha256-" + detail::base64(digest, size) + "'";
}

Result<PreparedPage> prepare_page(std::string html) {
  PreparedPage page;
  // folded is a lowercase copy used for case-insensitive searching. Each insertion is made in both
  // strings, so positions in one stay valid in the other.
  std::string folded = lower(html);
  for (std::size_t at = folded.find("<style"); at != std::string::npos; at = folded.find("<style", at + 1)) {
    const auto end = folded.find('>', at);
    if (end == std::string::npos) return Error{"unterminated <style> tag"};
    if (folded.substr(at, end - at).find("nonce=") != std::string::npos) continue;
    const std::string attribute = " " + nonce_attribute(kStyleNoncePlaceholder);
    // at + 6 is just past "<style", so the attribute lands before any existing ones.
    html.insert(at + 6, attribute);
    folded.insert(at + 6, attribute);
  }
  for (std::size_t at = folded.find("<script"); at != std::string::npos; at = folded.find("<script", at + 1)) {
    const auto open_end = folded.find('>', at);
    // If open_end is npos, this search also returns npos, so either a missing '>' or a missing
    // close gives the error.
    const auto close = folded.find("</script", open_end);
    if (open_end == std::string::npos || close == std::string::npos) return Error{"unterminated <script> element"};
    // An opening tag containing " src=" marks an external script, which gets no hash. The hash is
    // taken over the original bytes, not the lowercased copy.
    const bool has_src = folded.substr(at, open_end - at).find(" src=") != std::string::npos;
    if (!has_src) {
      page.inline_script_sources.push_back(
          script_source(std::string_view(html).substr(open_end + 1, close - open_end - 1)));
    }
  }
  page.html = std::move(html);
  return page;
}

std::string page_policy(std::string_view configured, const std::vector<std::string>& script_sources,
                        std::string_view style_nonce) {
  auto directives = parse_policy(configured);
  add_sources(directives, "script-src", script_sources);
  if (!style_nonce.empty()) add_sources(directives, "style-src", {"'nonce-" + std::string(style_nonce) + "'"});
  std::string policy;
  for (const auto& d : directives) {
    if (!policy.empty()) policy += "; ";
    policy += d.name;
    if (!d.sources.empty()) policy += ' ' + d.sources;
  }
  return policy;
}

void fill_style_nonce(std::string& html, std::string_view nonce) {
  const std::string from = nonce_attribute(kStyleNoncePlaceholder), to = nonce_attribute(nonce);
  // Searching resumes after the inserted text, so replaced text is never scanned again.
  for (auto at = html.find(from); at != std::string::npos; at = html.find(from, at + to.size())) {
    html.replace(at, from.size(), to);
  }
}

}  // namespace shell
