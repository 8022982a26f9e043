#include "downloads/download_names.h"

#include <cstdint>

namespace shell::backend::gtk {
namespace {

constexpr std::string_view kFallbackName = "download";
// Longer "extensions" are part of the name ("notes.from the meeting").
constexpr std::size_t kMaxExtensionBytes = 16;
// Room for the engine's ".wkdownload" after a partial file's name.
constexpr std::size_t kMaxPartialStemBytes = 200;

struct Decoded {
  char32_t code;
  std::size_t length;
  bool valid = true;
};

// One UTF-8 sequence at the start of `text` (not empty). Overlong forms,
// surrogates and values past U+10FFFF are invalid, one byte at a time.
Decoded decode(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return {0xFFFD, 1, false};
  }
  if (text.size() < length) return {0xFFFD, 1, false};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0xFFFD, 1, false};
    code = code << 6 | (byte(i) & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0xFFFD, 1, false};
  return {code, length};
}

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// Marks that change how the text around them is shown without showing
// themselves: zero-width characters and the bidirectional controls.
bool is_invisible_format(char32_t code) {
  return (code >= 0x200B && code <= 0x200F) || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2060 && code <= 0x2069) || code == 0xFEFF;
}

std::string_view last_component(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The longest prefix of valid UTF-8 `text` within `limit` bytes that ends
// on a character boundary.
std::string_view cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// "name" and ".ext" (".tar.gz" counts as one); no extension for a name that
// is all extension, or whose would-be extension is long or has spaces.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  std::string_view extension = name.substr(dot);
  if (extension.size() > kMaxExtensionBytes || extension.find(' ') != std::string_view::npos) return {name, {}};
  std::string_view stem = name.substr(0, dot);
  constexpr std::string_view kTar = ".tar";
  if (stem.size() > kTar.size() && stem.ends_with(kTar)) {
    stem.remove_suffix(kTar.size());
    extension = name.substr(stem.size());
  }
  return {stem, extension};
}

// `stem` + `middle` + `extension` within kMaxFileNameBytes, cutting the stem.
std::string fit(std::string_view stem, std::string_view middle, std::string_view extension) {
  const std::size_t room = kMaxFileNameBytes - middle.size() - extension.size();
  std::string name(cut(stem, room));
  name += middle;
  name += extension;
  return name;
}

std::string_view trim_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const std::string_view last = last_component(suggested);
  std::string clean;
  clean.reserve(last.size());
  for (std::size_t i = 0; i < last.size();) {
    const Decoded decoded = decode(last.substr(i));
    if (!decoded.valid || is_control(decoded.code)) {
      clean += '_';
    } else if (!is_invisible_format(decoded.code)) {
      clean.append(last.substr(i, decoded.length));
    }
    i += decoded.length;
  }
  const auto start = clean.find_first_not_of(". ");
  if (start == std::string::npos) return std::string(kFallbackName);
  const auto end = clean.find_last_not_of(". ");
  const std::string_view name = std::string_view(clean).substr(start, end - start + 1);
  if (name.size() <= kMaxFileNameBytes) return std::string(name);
  const auto [stem, extension] = split_extension(name);
  return fit(stem, {}, extension);
}

std::string numbered_download_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const auto [stem, extension] = split_extension(name);
  return fit(stem, " (" + std::to_string(n) + ")", extension);
}

std::string partial_download_template(std::string_view name) {
  return "." + std::string(cut(name, kMaxPartialStemBytes)) + ".part-XXXXXX";
}

std::optional<std::string> partial_download_of(std::string_view file_name) {
  if (file_name.ends_with(kEngineSuffix)) file_name.remove_suffix(kEngineSuffix.size());
  constexpr std::string_view kMarker = ".part-";
  constexpr std::size_t kRandom = 6;  // g_mkstemp's XXXXXX
  // A dot, a safe name (never with a dot of its own in front), the marker
  // and the random part.
  if (file_name.size() < 2 + kMarker.size() + kRandom || file_name[0] != '.' || file_name[1] == '.') {
    return std::nullopt;
  }
  const std::string_view random = file_name.substr(file_name.size() - kRandom);
  const std::string_view marker = file_name.substr(file_name.size() - kRandom - kMarker.size(), kMarker.size());
  if (marker != kMarker) return std::nullopt;
  for (const char c : random) {
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return std::nullopt;
  }
  return std::string(file_name);
}

std::string download_folder_for(const char* xdg, std::string_view home) {
  home = trim_trailing_slashes(home);
  if (xdg && xdg[0] == '/') {
    const std::string_view folder = trim_trailing_slashes(xdg);
    if (folder != home) return std::string(folder);
  }
  return std::string(home == "/" ? "" : home) + "/Downloads";
}

}  // namespace shell::backend::gtk
