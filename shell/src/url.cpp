#include "shell/url.h"

#include <curl/curl.h>

#include <memory>

namespace shell {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

// Accept any scheme (the shell's own local scheme among them) and keep the
// text as written otherwise.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(handle, which, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string result(text);
  curl_free(text);
  return result;
}

// Sets `text` on `handle`: parsed alone, or resolved against the URL the
// handle already holds. Text with a NUL in it never parses.
bool set_url(CURLU* handle, std::string_view text) {
  const std::string owned(text);
  if (owned.find('\0') != std::string::npos) return false;
  return curl_url_set(handle, CURLUPART_URL, owned.c_str(), kParseFlags) == CURLUE_OK;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  UrlHandle handle(curl_url());
  if (!handle || !set_url(handle.get(), text)) return std::nullopt;
  Url url;
  auto full = part(handle.get(), CURLUPART_URL);
  auto scheme = part(handle.get(), CURLUPART_SCHEME);
  if (!full || !scheme) return std::nullopt;
  url.text_ = *full;
  url.scheme_ = *scheme;
  url.host_ = part(handle.get(), CURLUPART_HOST).value_or("");
  url.path_ = part(handle.get(), CURLUPART_PATH).value_or("/");
  if (auto port = part(handle.get(), CURLUPART_PORT)) url.port_ = std::stoi(*port);
  url.has_user_info_ = part(handle.get(), CURLUPART_USER).has_value() ||
                       part(handle.get(), CURLUPART_PASSWORD).has_value();
  return url;
}

std::optional<Url> Url::resolve(std::string_view reference) const {
  UrlHandle handle(curl_url());
  if (!handle || !set_url(handle.get(), text_) || !set_url(handle.get(), reference)) return std::nullopt;
  auto full = part(handle.get(), CURLUPART_URL);
  if (!full) return std::nullopt;
  return parse(*full);
}

Url Url::without_user_info() const {
  if (!has_user_info_) return *this;
  UrlHandle handle(curl_url());
  curl_url_set(handle.get(), CURLUPART_URL, text_.c_str(), kParseFlags);
  curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0);
  auto full = part(handle.get(), CURLUPART_URL);
  auto stripped = full ? parse(*full) : std::nullopt;
  return stripped ? *stripped : *this;
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace shell
