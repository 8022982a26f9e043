#include "shell/url.h"

#include <glib.h>

#include <memory>

namespace shell {
namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using Uri = std::unique_ptr<GUri, UriDeleter>;

// GUri rewrites the percent-escapes it parses (upper case, unreserved ones
// decoded) where a Url keeps them as written, so GUri is handed every '%' as
// "%25", which it leaves alone, and `unshielded` turns back. NON_DNS: the
// host is checked here, not converted as a DNS name.
constexpr auto kFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS);

// `text` as GUri is to see it: '%' shielded; spaces and non-ASCII bytes
// percent-encoded. Nothing when it holds a control character (a NUL among
// them), which no URL does.
std::optional<std::string> shielded(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string result;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return std::nullopt;
    if (byte == '%') {
      result += "%25";
    } else if (byte == ' ' || byte >= 0x80) {
      result += "%25";
      result += kHex[byte >> 4];
      result += kHex[byte & 0xf];
    } else {
      result += c;
    }
  }
  return result;
}

std::string unshielded(std::string_view part) {
  std::string result;
  for (std::size_t i = 0; i < part.size(); ++i) {
    result += part[i];
    if (part.substr(i, 3) == "%25") i += 2;
  }
  return result;
}

// A part that GUri may not have (user-info, query, fragment), unshielded.
std::optional<std::string> optional_part(const char* part) {
  if (!part) return std::nullopt;
  return unshielded(part);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// GUri's host as a Url keeps it: an IPv6 address in brackets, a name with
// its percent-escapes decoded; nothing when it is neither. A name holds
// letters, digits, "-._~" and non-ASCII bytes only, so no decoded byte can
// change where the URL points.
std::optional<std::string> normal_host(std::string_view host) {
  // GUri has checked the address and dropped its brackets. Zone IDs
  // ("%25eth0") have no place in a web address.
  if (host.find(':') != std::string_view::npos) {
    if (host.find('%') != std::string_view::npos) return std::nullopt;
    return "[" + std::string(host) + "]";
  }
  const std::string written = unshielded(host);
  std::string name;
  for (std::size_t i = 0; i < written.size(); ++i) {
    auto byte = static_cast<unsigned char>(written[i]);
    if (byte == '%') {
      const int high = i + 2 < written.size() ? hex_value(written[i + 1]) : -1;
      const int low = high >= 0 ? hex_value(written[i + 2]) : -1;
      if (low < 0) return std::nullopt;
      byte = static_cast<unsigned char>(high * 16 + low);
      i += 2;
    }
    const bool allowed =
        g_ascii_isalnum(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte >= 0x80;
    if (!allowed) return std::nullopt;
    name += static_cast<char>(byte);
  }
  return name;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) { return parse_relative(nullptr, text); }

std::optional<Url> Url::resolve(std::string_view reference) const { return parse_relative(this, reference); }

std::optional<Url> Url::parse_relative(const Url* base, std::string_view reference) {
  Uri base_uri;
  if (base) {
    const auto text = shielded(base->text_);
    base_uri.reset(text ? g_uri_parse(text->c_str(), kFlags, nullptr) : nullptr);
    if (!base_uri) return std::nullopt;
  }
  const auto text = shielded(reference);
  if (!text) return std::nullopt;
  const Uri uri(g_uri_parse_relative(base_uri.get(), text->c_str(), kFlags, nullptr));
  // Without an authority ("mailto:...") there is no host, nor a path from "/".
  if (!uri || !g_uri_get_host(uri.get())) return std::nullopt;

  Url url;
  url.scheme_ = g_uri_get_scheme(uri.get());
  auto host = normal_host(g_uri_get_host(uri.get()));
  // Only a file URL may name no host ("file:///etc/hosts").
  if (!host || (host->empty() && url.scheme_ != "file")) return std::nullopt;
  url.host_ = std::move(*host);
  if (const int port = g_uri_get_port(uri.get()); port >= 0) url.port_ = port;
  url.path_ = unshielded(g_uri_get_path(uri.get()));
  if (url.path_.empty()) url.path_ = "/";
  url.user_info_ = optional_part(g_uri_get_userinfo(uri.get()));
  url.query_ = optional_part(g_uri_get_query(uri.get()));
  url.fragment_ = optional_part(g_uri_get_fragment(uri.get()));
  url.compose();
  return url;
}

void Url::compose() {
  text_ = scheme_ + "://";
  if (user_info_) text_ += *user_info_ + "@";
  text_ += host_;
  if (port_) text_ += ":" + std::to_string(*port_);
  text_ += path_;
  if (query_) text_ += "?" + *query_;
  if (fragment_) text_ += "#" + *fragment_;
}

Url Url::without_user_info() const {
  Url url = *this;
  url.user_info_.reset();
  url.compose();
  return url;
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
