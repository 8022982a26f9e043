#include "redirect.h"

#include "text.h"

namespace lumora::probe {
namespace {

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The scheme that `reference` starts with (RFC 3986: a letter, then letters,
// digits, "+", "-" or ".", then ":"), in lower case; "" when it has none and
// is therefore relative.
std::string scheme_of(std::string_view reference) {
  if (reference.empty() || !is_alpha(reference[0])) return "";
  for (std::size_t i = 1; i < reference.size(); ++i) {
    const char c = reference[i];
    if (c == ':') {
      std::string scheme;
      for (std::size_t j = 0; j < i; ++j) scheme += ascii_lower(reference[j]);
      return scheme;
    }
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return "";
  }
  return "";
}

// As a browser cleans a reference before parsing it: no leading or trailing
// spaces or control characters, no tabs or line breaks anywhere.
std::string cleaned(std::string_view reference) {
  const auto edge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!reference.empty() && edge(reference.front())) reference.remove_prefix(1);
  while (!reference.empty() && edge(reference.back())) reference.remove_suffix(1);
  std::string result;
  for (const char c : reference) {
    if (c != '\t' && c != '\n' && c != '\r') result += c;
  }
  return result;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    std::size_t length;
    unsigned min, max = 0xBF;  // bounds of the second byte
    if (b0 < 0x80) {
      ++i;
      continue;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      min = b0 == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
      if (b0 == 0xED) max = 0x9F;      // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      min = b0 == 0xF0 ? 0x90 : 0x80;
      if (b0 == 0xF4) max = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    if (b1 < min || b1 > max) return false;
    for (std::size_t k = 2; k < length; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if (b < 0x80 || b > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

NextStep next_step(const shell::Url& current, long status,
                   const std::optional<std::string>& location) {
  const NextStep final_response{NextStep::Kind::final_response, std::nullopt};
  if (!is_redirect_status(status) || !location || !is_utf8(*location)) return final_response;

  const std::string reference = cleaned(*location);
  const std::string scheme = scheme_of(reference);
  if (!scheme.empty() && scheme != "http" && scheme != "https") {
    return {NextStep::Kind::fail, std::nullopt};
  }
  const auto target = current.resolve(reference);
  if (!target || target->host().empty()) return final_response;
  if (target->scheme() != "http" && target->scheme() != "https") {
    return {NextStep::Kind::fail, std::nullopt};
  }
  return {NextStep::Kind::follow, target->without_user_info()};
}

}  // namespace lumora::probe
