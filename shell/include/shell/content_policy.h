// The content-security policy of the local pages, in one place: what the
// build-time generator does to a page and its scripts, and how the asset
// server completes the policy on every serve. Pure functions of their
// arguments; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace shell {

// The placeholder that the generator puts in the nonce attribute of every
// style element of a page; the server replaces it on every serve.
inline constexpr std::string_view kStyleNoncePlaceholder = "__SHELL_STYLE_NONCE__";

// The policy source that admits a script of exactly these bytes:
// "'sha256-" + the Base64 of its SHA-256 digest + "'", 53 characters.
std::string script_source(std::string_view script);

struct PreparedPage {
  std::string html;                                // every style element carries the placeholder
  std::vector<std::string> inline_script_sources;  // one per inline script, in page order
};

// A page as the generator compiles it in. A tag scan, enough for pages we
// write, not an HTML parser; fails on an unterminated <style> tag or
// <script> element. A style element that has a nonce already keeps it.
Result<PreparedPage> prepare_page(std::string html);

// `configured` with `script_sources` added to its script sources and, when
// not empty, `style_nonce` to its style sources. A directive that is not
// written starts from default-src, as the browser would have fallen back to.
std::string page_policy(std::string_view configured, const std::vector<std::string>& script_sources,
                        std::string_view style_nonce);

// Puts `nonce` in place of the placeholder in every nonce attribute. Only in
// the attribute's form, so that a script that happens to hold the
// placeholder's text keeps the bytes its source was taken of.
void fill_style_nonce(std::string& html, std::string_view nonce);

}  // namespace shell
